/*
 * Works out what kind of values a list column holds and orders the rows by that kind. Prepare
 * reads the column, settles direction and kind and keeps both in settings_; SortView and
 * CompareRows rely on that state, so Prepare has to come first. A row takes part as one
 * lower-cased string, built by RowSortKey with the sorted column in front, and CompareKeys picks
 * the comparison for the kind. Text and number kinds go on into the other columns on a tie, while
 * priority, size and date look no further than the first bar.
 */
#include "ListViewSorter.h"

#include "AnsiText.h"
#include "SettingsManagerUnit.h"
#include "SuperListView.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool HasDigit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), IsDigit);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Cuts a RowSortKey string back to the sorted column; a key without a bar, as a one-column row
// gives, comes back whole. The result points into the key, so the key must outlive it.
std::string_view BeforeBar(std::string_view key) {
    const std::size_t bar = key.find('|');
    return bar == std::string_view::npos ? key : key.substr(0, bar);
}

// Decimal with an optional sign, any length.
bool IsWholeNumber(std::string_view s) {
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // Catches both the empty string and a lone sign, neither of which is a number.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!IsDigit(s[i])) return false;
    return true;
}

int CompareBytes(std::string_view a, std::string_view b) {
    return Sign(AnsiCompareStr(a, b));
}

// Two runs of digits by their value, without overflow.
int CompareDigitRuns(std::string_view a, std::string_view b) {
    // For a run of zeros the search finds nothing and returns npos; the min turns that into the
    // whole length, so "000" becomes empty and equals "0".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone the longer run is the larger number, so "100" beats "99" without
    // converting either. Equal lengths can then be compared digit by digit.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

struct TNumberSplit {
    std::string_view Prefix, Digits, Rest;
    bool Negative = false;
};

// Cuts a key around its first run of digits: "file12b" gives "file", "12" and "b". A key without
// digits ends up whole in Prefix, with Digits and Rest empty. The parts are views into the key.
TNumberSplit SplitAtNumber(std::string_view key, bool signedLead) {
    TNumberSplit s;
    std::size_t d = 0;
    while (d < key.size() && !IsDigit(key[d]))
        ++d;
    std::size_t e = d;
    while (e < key.size() && IsDigit(key[e]))
        ++e;
    s.Prefix = key.substr(0, d);
    s.Digits = key.substr(d, e - d);
    s.Rest = key.substr(e);
    // A minus that is the whole prefix belongs to the number, so "-5|x" gets an empty Prefix and
    // Negative set. In "a-5" the minus stays text.
    if (signedLead && s.Prefix == "-" && !s.Digits.empty()) {
        s.Prefix = {};
        // "-0" is not marked negative, so it has the same value as "0" instead of sorting below
        // it.
        s.Negative = CompareDigitRuns(s.Digits, "0") != 0;
    }
    return s;
}

// Keys as sequences of characters in which the first run of digits is one
// token, ordered among the characters where the digits stand and among
// itself by value: the prefixes decide character by character, then the
// numbers, then the rests. A lexicographic order over a totally ordered
// alphabet, so a strict weak order however the keys are mixed.
int CompareNatural(std::string_view a, std::string_view b, bool signedLead) {
    const TNumberSplit x = SplitAtNumber(a, signedLead), y = SplitAtNumber(b, signedLead);
    const std::size_t common = std::min(x.Prefix.size(), y.Prefix.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto cx = static_cast<unsigned char>(AnsiLowerChar(x.Prefix[i]));
        const auto cy = static_cast<unsigned char>(AnsiLowerChar(y.Prefix[i]));
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // Where one prefix ends, its number (or the key's end) meets a character.
    auto nextOf = [](const TNumberSplit& s, std::size_t i) -> int {
        if (i < s.Prefix.size()) return static_cast<unsigned char>(AnsiLowerChar(s.Prefix[i]));
        return s.Digits.empty() ? -1 : '0';
    };
    if (x.Prefix.size() != y.Prefix.size()) {
        // For "ab" against "a1" the common part is "a"; then 'b' meets the '0' that stands for a
        // number, so "a1" comes first. A key that has ended gives -1 and sorts before both.
        const int nx = nextOf(x, common), ny = nextOf(y, common);
        return nx < ny ? -1 : 1; // never equal: one is a digit or the end
    }
    if (x.Digits.empty() != y.Digits.empty()) return x.Digits.empty() ? -1 : 1;
    if (!x.Digits.empty()) {
        if (x.Negative != y.Negative) return x.Negative ? -1 : 1;
        const int byValue = CompareDigitRuns(x.Digits, y.Digits);
        // Among negative numbers the larger run of digits is the smaller value: for -10 and -9 the
        // runs compare as 1, which is turned into -1.
        if (byValue != 0) return x.Negative ? -byValue : byValue;
    }
    if (const int rest = CompareBytes(x.Rest, y.Rest)) return rest;
    // Separates keys that are equal by value but spelled differently, such as "a1" and "a01", so
    // that they don't count as the same key.
    return CompareBytes(a, b);
}

// Ranks rise from lowest (1) to high (4), so ascending order starts with the least urgent. Any
// other word gets 0 and comes before them.
int PriorityRank(std::string_view key, const TListViewSorter_Settings& s) {
    const std::string_view word = BeforeBar(key);
    if (AnsiSameText(word, s.Lowest)) return 1;
    if (AnsiSameText(word, s.Low)) return 2;
    if (AnsiSameText(word, s.Medium)) return 3;
    if (AnsiSameText(word, s.High)) return 4;
    return 0;
}

double SizeInKiB(std::string_view key) {
    const std::string_view part = BeforeBar(key);
    const std::size_t blank = part.find(' ');
    double number = 0;
    // A number that can't be read counts as 0. Infinity and NaN are treated alike, because NaN
    // would compare equal to everything in CompareDoubles and break the strict order the sort
    // needs.
    if (!TryStrToFloat(part.substr(0, blank), number) || !std::isfinite(number)) number = 0;
    const std::string lower = AnsiLowerCase(part);
    // "1.5 mb" gives 1.5 * 1024 = 1536, and "512 b", which matches none of the three units, gives
    // 512 / 1024 = 0.5.
    if (lower.find("gb") != std::string::npos) return number * 1048576.0;
    if (lower.find("mb") != std::string::npos) return number * 1024.0;
    if (lower.find("kb") != std::string::npos) return number;
    return number / 1024.0;
}

int CompareDoubles(double a, double b) {
    return (a > b) - (a < b);
}

bool IsDateSeparator(char c) {
    return c == '.' || c == ':' || c == ',' || c == '/' || c == '\\';
}

bool DateShaped(std::string_view value, std::string_view format) {
    const bool amPm =
        format.find("am") != std::string_view::npos || format.find("AM") != std::string_view::npos;
    // The value must be as long as the format, or three characters shorter when the format names
    // am: "07:30" has 5 characters and fits the 8 of "hh:nn am". It is thus never longer than the
    // format, which keeps format[i] below in range.
    if (value.size() != format.size() && !(amPm && value.size() + 3 == format.size())) return false;
    // Separators must stand at the same places in both strings. Other characters are not checked
    // here; ReadDate later gives 0 for values it can't read.
    for (std::size_t i = 0; i < value.size(); ++i)
        if ((IsDateSeparator(format[i]) || IsDateSeparator(value[i])) && format[i] != value[i])
            return false;
    return true;
}

} // namespace

void TListViewSorter::SetDateFormat(std::string_view format) {
    if (!format.empty()) dateFormat_ = std::string(format);
}

// With lastView_ cleared, the next toggling Prepare finds a different view and starts ascending,
// whichever column is chosen.
void TListViewSorter::Reset() {
    lastView_ = nullptr;
    lastColumn_ = kNoColumn;
    lastDirection_ = 0;
    Direction = 1;
}

std::uint8_t TListViewSorter::DetectValueType(std::string_view raw) const {
    const std::string_view value = TrimView(raw);
    const TListViewSorter_Settings& s = settings_;
    // The order of the tests matters: a date or a size also contains digits and would otherwise
    // end as text with a number, so the narrower kinds are tried first.
    for (const std::string* word : {&s.High, &s.Medium, &s.Low, &s.Lowest})
        if (AnsiSameText(value, *word)) return sctPriority;
    if (DateShaped(value, dateFormat_)) return sctDate;
    if (!HasDigit(value)) return sctText;
    if (IsWholeNumber(value)) return sctWholeNumber;
    if (value.size() <= 10) {
        for (const std::string* unit : {&s.UnitB, &s.UnitKB, &s.UnitMB, &s.UnitGB}) {
            const std::size_t at = value.find(*unit);
            if (at == std::string_view::npos) continue;
            // The two characters that end two places before the unit.
            for (std::size_t back : {2u, 3u})
                if (at >= back && IsDigit(value[at - back])) return sctSize;
        }
    }
    // Counts runs of digits, not digits: "file12" has one run and is text with a number, while
    // "1.2.3" has three and is plain text.
    int runs = 0;
    for (std::size_t i = 0; i < value.size(); ++i)
        if (IsDigit(value[i]) && (i == 0 || !IsDigit(value[i - 1]))) ++runs;
    return runs == 1 ? sctTextWithNumber : sctText;
}

std::uint8_t TListViewSorter::DetectColumnType(const std::vector<std::string>& values) const {
    std::array<int, 6> count{};
    int total = 0;
    for (const std::string& raw : values) {
        const std::string_view value = TrimView(raw);
        // Empty and not-available cells have no say in the kind, so a sparsely filled column is
        // judged by the values it has.
        if (value.empty() || AnsiSameText(value, settings_.NotAvailable)) continue;
        ++count[DetectValueType(value)];
        ++total;
    }
    // The number of misfits a numeric column may hold, about a tenth, in whole-number steps: 25
    // values give 5 / 2 = 2. Below ten values it is 0, so a single text value makes the column
    // text.
    const int t = (total / 5) / 2;
    std::uint8_t winner = 0;
    // Only a larger count replaces the winner, so a tie goes to the kind with the lower number,
    // and a column without usable values stays text.
    for (std::uint8_t type = 1; type < count.size(); ++type)
        if (count[type] > count[winner]) winner = type;
    if (winner == sctWholeNumber) return t >= count[sctText] ? sctWholeNumber : sctText;
    if (winner == sctTextWithNumber)
        return t >= count[sctText] && t >= count[sctWholeNumber] ? sctTextWithNumber : sctText;
    return winner;
}

void TListViewSorter::Prepare(TSuperListView* view, int column, bool showStyle, bool toggle) {
    if (!view) return;
    TSuperListModel& model = view->Model();
    const int columnCount = static_cast<int>(model.Captions().size());
    if (toggle) {
        // The direction flips only on a repeated sort of the same column in the same view with an
        // unchanged number of columns; otherwise it starts at 1. lastView_ turns null when its
        // view is destroyed.
        if (view == lastView_.data())
            Direction = (columnCount != lastColumnCount_ || column != lastColumn_)
                            ? 1
                            : (lastDirection_ == 1 ? -1 : 1);
        else
            Direction = 1;
    }
    // Also turns the 0 left by ClearDirection into ascending.
    if (Direction != 1 && Direction != -1) Direction = 1;
    view->FlushAll();
    lastColumnCount_ = columnCount;
    lastView_ = view;
    lastColumn_ = column;
    lastDirection_ = Direction;

    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(model.Count()));
    for (int r = 0; r < model.Count(); ++r)
        values.push_back(column >= 0 ? model.Row(r).Text(column) : std::string());
    // The comparisons read the format from settings_, so a SetDateFormat call reaches them only
    // with the next Prepare.
    settings_.DateFormat = dateFormat_;
    settings_.ColumnType = DetectColumnType(values);
    settings_.Direction = Direction;

    if (showStyle && columnCount > 0) {
        for (int c = 0; c < columnCount; ++c) {
            std::string caption = model.Captions()[static_cast<std::size_t>(c)];
            // An earlier mark is cut off before a new one is added, so repeated sorts don't pile
            // them up. An ascending whole-number column ends in " (SortStyle:  1:2)", the kind
            // being shown plus one.
            const std::size_t at = AnsiLowerCase(caption).find("(sort");
            if (at != std::string::npos) caption.erase(at);
            if (c == column)
                caption = Trim(caption) + " (SortStyle: " + (Direction == 1 ? " 1:" : "-1:") +
                          std::to_string(settings_.ColumnType + 1) + ")";
            model.SetCaption(c, caption);
        }
    }
}

std::string TListViewSorter::RowSortKey(const TListRow& row, int columnMinus1) {
    const int columns = static_cast<int>(row.Texts.size());
    std::string key;
    if (columnMinus1 < 0) {
        key = Trim(row.Text(0));
        for (int c = 1; c < columns; ++c)
            key += "|" + Trim(row.Text(c));
    } else {
        // For the texts "Name", "10", "X" and columnMinus1 0 the key is "10|name|x": sorted
        // column, caption, then the others in their order.
        key = Trim(row.Text(columnMinus1 + 1)) + "|" + Trim(row.Text(0));
        for (int c = 1; c < columns; ++c)
            if (c != columnMinus1 + 1) key += "|" + Trim(row.Text(c));
    }
    return AnsiLowerCase(key);
}

int TListViewSorter::CompareKeys(const TListViewSorter_Settings& settings, std::string_view a,
                                 std::string_view b) {
    switch (settings.ColumnType) {
    case sctWholeNumber:
        // Smaller first, like every other kind: rows that are whole numbers
        // and rows that are not share one order.
        return CompareNatural(a, b, true);
    case sctTextWithNumber:
        return CompareNatural(a, b, false);
    case sctPriority:
        return Sign(PriorityRank(a, settings) - PriorityRank(b, settings));
    case sctSize:
        return CompareDoubles(SizeInKiB(a), SizeInKiB(b));
    case sctDate:
        return CompareDoubles(ReadDate(BeforeBar(a), settings.DateFormat, settings.NotAvailable),
                              ReadDate(BeforeBar(b), settings.DateFormat, settings.NotAvailable));
    default: {
        const bool bracketA = !a.empty() && a[0] == '[';
        const bool bracketB = !b.empty() && b[0] == '[';
        // Text that starts with a bracket goes before other text. The direction is applied
        // afterwards, so a descending sort puts it last.
        if (bracketA != bracketB) return bracketA ? -1 : 1;
        return CompareBytes(a, b);
    }
    }
}

int TListViewSorter::CompareRows(const TListRow* row1, const TListRow* row2,
                                 int columnMinus1) const {
    // A missing row compares equal to anything, which keeps the call harmless but gives no order.
    if (!row1 || !row2) return 0;
    const int direction = settings_.Direction == -1 ? -1 : 1;
    return direction *
           CompareKeys(settings_, RowSortKey(*row1, columnMinus1), RowSortKey(*row2, columnMinus1));
}

void TListViewSorter::SortView(TSuperListView* view, int columnMinus1) const {
    if (!view) return;
    TSuperListModel& model = view->Model();
    std::unordered_map<const TListRow*, std::string> keys;
    keys.reserve(static_cast<std::size_t>(model.Count()));
    for (int r = 0; r < model.Count(); ++r)
        keys.emplace(&model.Row(r), RowSortKey(model.Row(r), columnMinus1));
    const int direction = settings_.Direction == -1 ? -1 : 1;
    // Keys are found by the address of the row, so SortRows must hand over the model's own rows; a
    // copy would find no entry and be compared with an empty key.
    model.SortRows([&](const TListRow& a, const TListRow& b) {
        return direction * CompareKeys(settings_, keys[&a], keys[&b]) < 0;
    });
}

TDateTime TListViewSorter::ReadDate(std::string_view rawValue, std::string_view rawFormat,
                                    std::string_view notAvailable) {
    if (rawValue.empty() || AnsiSameText(rawValue, notAvailable) || rawFormat.empty()) return 0;
    std::string format = AnsiLowerCase(rawFormat);
    const std::size_t firstMm = format.find("mm");
    // Two "mm" mean month and minutes. The run of m after "hh" is renamed to n, so "dd.mm.yyyy
    // hh:mm" is read as "dd.mm.yyyy hh:nn".
    if (firstMm != std::string::npos && format.find("mm", firstMm + 2) != std::string::npos) {
        const std::size_t hours = format.find("hh");
        std::size_t m = hours == std::string::npos ? std::string::npos : format.find('m', hours);
        while (m != std::string::npos && m < format.size() && format[m] == 'm')
            format[m++] = 'n';
    }
    // The added dot closes the last field in both strings; without it the digits at the end would
    // never be picked up.
    std::string value(rawValue);
    value += '.';
    format += '.';

    // The digits between the k-th and the (k+1)-th non-digit of the value.
    auto field = [&value](int k) -> std::string_view {
        int nonDigits = 0;
        std::size_t begin = std::string::npos;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (IsDigit(value[i])) {
                if (nonDigits == k && begin == std::string::npos) begin = i;
            } else {
                if (begin != std::string::npos)
                    return std::string_view(value).substr(begin, i - begin);
                if (++nonDigits > k) break;
            }
        }
        return {};
    };
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    char letter = 0;
    int k = 0;
    for (char c : format) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            letter = c;
            continue;
        }
        // The k-th separator of the format closes the k-th field of the value. In "dd.mm.yyyy,
        // hh:nn" the comma and the blank both count, so the blank closes an empty field 3 and the
        // hours are field 4.
        const std::string_view digits = field(k++);
        if (letter && !digits.empty()) {
            const int n = digits.size() > 6 ? 1000000 : std::stoi(std::string(digits));
            switch (letter) {
            case 'd':
                day = n;
                break;
            case 'm':
                month = n;
                break;
            case 'y':
                year = n;
                break;
            case 'h':
                hour = n;
                break;
            case 'n':
                minute = n;
                break;
            case 's':
                second = n;
                break;
            default:
                break;
            }
        }
        letter = 0;
    }
    // A two-digit 30 is taken as 2030, like the years before it.
    if (year >= 0 && year <= 30)
        year += 2000;
    else if (year >= 31 && year <= 999)
        year += 1900;
    if (AnsiLowerCase(rawValue).find("pm") != std::string::npos && hour < 12) hour += 12;
    if (year < 1800 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 24 || minute < 0 || minute > 60 || second < 0 || second > 60)
        return 0;
    const QDate date(year, month, day);
    // QDate rejects days the month doesn't have, such as 31 February, and this line drops the 24
    // and 60 that the looser ranges above let through.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return 0;
    // The whole part counts days and the fraction is the time: 1900-01-01 18:00 gives 2 + 64800 /
    // 86400 = 2.75.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}
