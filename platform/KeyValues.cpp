/*
 * Turns KeyValues text into a tree of keys and picks Steam's library folders out of it. The parser
 * is recursive: Keys asks Next for one token at a time and calls itself for each "{" that follows
 * a key, while Next skips blanks and comments and leaves words to Quoted or Bare. What they share
 * is the read position, which only moves forward. An error comes back as false through all the
 * levels, so ParseKeyValues gives a whole tree or nothing.
 */
#include "KeyValues.h"

#include "CaseFold.h"

#include <algorithm>
#include <cctype>

namespace harlequay {
namespace {

// Deep enough for any file Steam writes, shallow enough for the stack.
constexpr int MaxDepth = 64;

// Holds a view of the text, not a copy, so the text must outlive the parser. A parser reads its
// text once: nothing sets the position back.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The keys up to the end of the text (depth 0) or of the section.
    bool Keys(std::vector<KeyValue>& keys, int depth) {
        for (;;) {
            Token token = Next();
            if (token.Type == End) {
                // The text may end only outside all sections, and a "}" may come only inside one.
                // The depth tells the two apart, so an unclosed section fails here and a stray
                // brace fails below.
                return depth == 0;
            }
            if (token.Type == Close) {
                return depth > 0;
            }
            if (token.Type != Word) {
                return false;
            }
            KeyValue key;
            key.Key = std::move(token.Text);
            Token value = Next();
            if (value.Type == Open) {
                // The text itself is depth 0, so 63 nested sections pass and the 64th is refused
                // before the recursion goes deeper.
                if (depth + 1 >= MaxDepth || !Keys(key.Children, depth + 1)) {
                    return false;
                }
                key.IsSection = true;
            } else if (value.Type == Word) {
                key.Text = std::move(value.Text);
            } else {
                // A "}", the end of the text or a bad token where the value belongs.
                return false;
            }
            keys.push_back(std::move(key));
        }
    }

private:
    enum Kind { End, Open, Close, Word, Bad };
    struct Token {
        Kind Type;
        std::string Text;
    };

    Token Next() {
        SkipSpaceAndComments();
        if (at_ == text_.size()) {
            return {End, {}};
        }
        const char c = text_[at_];
        if (c == '{' || c == '}') {
            ++at_;
            return {c == '{' ? Open : Close, {}};
        }
        Token token = c == '"' ? Quoted() : Bare();
        SkipSpaceAndComments();
        // A condition such as [$WIN32] after a key or value says on which
        // systems it counts; Steam's own files on Linux carry none that matter.
        if (token.Type == Word && at_ < text_.size() && text_[at_] == '[') {
            const std::size_t close = text_.find(']', at_);
            if (close == std::string_view::npos) {
                return {Bad, {}};
            }
            at_ = close + 1;
        }
        return token;
    }

    void SkipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const std::size_t end = text_.find('\n', at_);
                // Stops on the newline itself, which the next round skips as a blank. A comment
                // without one runs to the end of the text.
                at_ = end == std::string_view::npos ? text_.size() : end;
            } else {
                return;
            }
        }
    }

    Token Quoted() {
        std::string out;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return {Word, std::move(out)};
            }
            if (c == '\\' && at_ + 1 < text_.size()) {
                const char next = text_[at_ + 1];
                const char escaped = next == 'n' ? '\n' : next == 't' ? '\t' : next;
                if (next == '\\' || next == '"' || next == 'n' || next == 't') {
                    out += escaped;
                    ++at_;
                    continue;
                }
            }
            out += c;
        }
        return {Bad, {}};
    }

    // Next calls this only on a character that can start a word, so the word is never empty and
    // the position always advances.
    Token Bare() {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"' || c == '{' || c == '}' ||
                std::isspace(static_cast<unsigned char>(c)) != 0) {
                break;
            }
            ++at_;
        }
        return {Word, std::string(text_.substr(start, at_ - start))};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool IsNumber(const std::string& text) {
    // The test for empty is needed because all_of is true of an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace

std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text) {
    std::vector<KeyValue> keys;
    Parser parser(text);
    if (!parser.Keys(keys, 0)) {
        // Keys read before the error are dropped. An empty text is no error and gives an empty
        // list.
        return std::nullopt;
    }
    return keys;
}

std::vector<std::string> SteamLibraries(std::string_view text) {
    std::vector<std::string> libraries;
    const std::optional<std::vector<KeyValue>> keys = ParseKeyValues(text);
    if (!keys) {
        return libraries;
    }
    for (const KeyValue& root : *keys) {
        if (!root.IsSection || !EqualsIgnoringCase(root.Key, "libraryfolders")) {
            continue;
        }
        for (const KeyValue& entry : root.Children) {
            if (!IsNumber(entry.Key)) {
                continue; // the older form's statistics
            }
            if (!entry.IsSection) {
                libraries.push_back(entry.Text);
                continue;
            }
            for (const KeyValue& field : entry.Children) {
                if (!field.IsSection && EqualsIgnoringCase(field.Key, "path")) {
                    libraries.push_back(field.Text);
                    // Only the first "path" of an entry counts.
                    break;
                }
            }
        }
    }
    return libraries;
}

} // namespace harlequay
