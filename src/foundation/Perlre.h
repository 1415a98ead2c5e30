#pragma once
// A small regular-expression class over PCRE2: compile a pattern once, match
// it against a subject, step through further matches. Patterns come from the
// user, so every match runs under match, depth and heap limits: a pattern
// that backtracks without end gives up and reports no match.
#include <stdexcept>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

class EPerlRe : public std::runtime_error {
  public:
    explicit EPerlRe(const std::string& message) : std::runtime_error(message) {}
};

// Compile options of TPerlre.
inline constexpr int PerlreCaseless = 1;

// Not synchronized (match state is kept in the object): one thread at a time.
class TPerlre {
  public:
    // study: prepare the pattern for faster matching (JIT) when it is set.
    explicit TPerlre(bool study = false, int options = 0);
    ~TPerlre();
    TPerlre(const TPerlre&) = delete;
    TPerlre& operator=(const TPerlre&) = delete;

    // Compiles the pattern; raises EPerlRe ("Perlre: " + the engine's text)
    // when it does not compile, leaving no pattern set.
    void SetRegEx(std::string_view pattern);
    // The subject ends at its first zero byte.
    void SetSubject(std::string_view text);
    // Back to the subject's start; LastResult() -1.
    void Reset();
    // The next match from the current position; raises EPerlRe without a
    // pattern. A limit reached counts as no match.
    bool MatchNext();
    bool MatchIn(std::string_view subject);
    bool Match(std::string_view pattern, std::string_view subject);

    const std::string& Pattern() const { return pattern_; }
    const std::string& Subject() const { return subject_; }
    // The engine's result of the last attempt: above 0 matched, -1 before
    // any attempt, other negative values no match or a limit reached.
    int LastResult() const { return lastResult_; }
    // Start and end (0-based byte offsets) of the last match.
    std::size_t MatchStart() const { return matchStart_; }
    std::size_t MatchEnd() const { return matchEnd_; }
    const std::string& ErrorText() const { return errorText_; }

  private:
    void Release();

    pcre2_real_code_8* code_ = nullptr;
    pcre2_real_match_data_8* matchData_ = nullptr;
    pcre2_real_match_context_8* matchContext_ = nullptr;
    std::string pattern_;
    std::string subject_;
    std::size_t attemptStart_ = 0;
    std::size_t position_ = 0;
    std::size_t matchStart_ = 0;
    std::size_t matchEnd_ = 0;
    int lastResult_ = -1;
    std::string errorText_;
    int options_ = 0;
    bool study_ = false;
};
