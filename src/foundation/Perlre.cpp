#include "Perlre.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Generous for any search a user types on texts of some hundred kilobytes,
// small enough that a catastrophic pattern gives up within a fraction of a
// second and within bounded memory.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// Offsets of the whole match and of the first 13 groups.
constexpr uint32_t kOffsetPairs = 14;

std::string EngineMessage(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

} // namespace

TPerlre::TPerlre(bool study, int options) : options_(options), study_(study) {}

TPerlre::~TPerlre() {
    Release();
    pcre2_match_context_free(matchContext_);
}

void TPerlre::Release() {
    pcre2_match_data_free(matchData_);
    matchData_ = nullptr;
    pcre2_code_free(code_);
    code_ = nullptr;
}

void TPerlre::SetRegEx(std::string_view pattern) {
    Release();
    pattern_.assign(pattern);
    uint32_t flags = 0;
    if (options_ & PerlreCaseless) flags |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), flags,
                          &error, &errorOffset, nullptr);
    if (!code_) {
        errorText_ = EngineMessage(error);
        throw EPerlRe("Perlre: " + errorText_);
    }
    errorText_.clear();
    matchData_ = pcre2_match_data_create(kOffsetPairs, nullptr);
    if (!matchContext_) {
        matchContext_ = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(matchContext_, kMatchLimit);
        pcre2_set_depth_limit(matchContext_, kDepthLimit);
        pcre2_set_heap_limit(matchContext_, kHeapLimitKiB);
    }
    if (study_) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE); // without JIT it runs interpreted
    Reset();
}

void TPerlre::SetSubject(std::string_view text) {
    subject_.assign(text.substr(0, text.find('\0')));
    Reset();
}

void TPerlre::Reset() {
    attemptStart_ = 0;
    position_ = 0;
    lastResult_ = -1;
}

bool TPerlre::MatchNext() {
    if (!code_ || !matchData_ || !matchContext_) throw EPerlRe("Perlre: no regex defined");
    attemptStart_ = position_;
    if (position_ > subject_.size()) {
        lastResult_ = PCRE2_ERROR_NOMATCH;
        return false;
    }
    const auto run = [&](uint32_t options) {
        return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(),
                           position_, options, matchData_, matchContext_);
    };
    lastResult_ = run(0);
    // The JIT's small stack runs out on long subjects where the interpreter,
    // bounded by the heap limit, still finds the match.
    if (lastResult_ == PCRE2_ERROR_JIT_STACKLIMIT) lastResult_ = run(PCRE2_NO_JIT);
    if (lastResult_ < 0) {
        if (lastResult_ != PCRE2_ERROR_NOMATCH) errorText_ = EngineMessage(lastResult_);
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_);
    matchStart_ = ovector[0];
    matchEnd_ = ovector[1];
    // An empty match steps one byte on, so a loop over MatchNext always ends.
    position_ = matchEnd_ > matchStart_ ? matchEnd_ : matchEnd_ + 1;
    return true;
}

bool TPerlre::MatchIn(std::string_view subject) {
    SetSubject(subject);
    return MatchNext();
}

bool TPerlre::Match(std::string_view pattern, std::string_view subject) {
    SetRegEx(pattern);
    return MatchIn(subject);
}
