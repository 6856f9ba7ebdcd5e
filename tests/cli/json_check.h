// Just enough JSON for the tests: whether a text is one well-formed JSON value, and the
// top-level keys of an object. Not a parser for anything the tests do not print.
#pragma once

#include <cctype>
#include <set>
#include <string>
#include <string_view>

namespace kzisp::cli::test {

// A recursive-descent checker over a string_view: at_ is the one read position, each method moves
// it past what it accepts and returns false at the first mismatch, leaving at_ where it stopped.
class JsonCheck {
  public:
    // True when `text` is exactly one JSON object (surrounding blanks allowed).
    static bool isObject(std::string_view text, std::set<std::string>* topKeys = nullptr) {
        JsonCheck check(text, topKeys);
        check.blanks();
        // Only an object is accepted at the top; value(0) gives its members depth 0, where keys
        // are collected, and afterwards only blanks may remain, so any trailing text fails.
        if (check.peek() != '{' || !check.value(0)) return false;
        check.blanks();
        return check.at_ == text.size();
    }

  private:
    JsonCheck(std::string_view text, std::set<std::string>* keys) : text_(text), keys_(keys) {}

    // The '\0' past the end matches none of the characters callers look for, so every loop and
    // switch stops there without its own bounds check.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Blanks are skipped first, so blanks may come before any bracket, comma, colon or key.
    bool take(char c) {
        blanks();
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool string(std::string* out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (at_ >= text_.size() ||
                    std::string_view("\"\\/bfnrtu").find(text_[at_]) == std::string_view::npos)
                    return false;
                if (text_[at_] == 'u') at_ += 4;
                ++at_;
            } else if (out) {
                out->push_back(c);
            }
        }
        return false;
    }

    // Accepts an optional minus and then any run of digits, dots, e, E, plus and minus that ends
    // in a digit: "-1.5e3" passes, "1." fails.
    bool number() {
        const std::size_t start = at_;
        if (peek() == '-') ++at_;
        while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == 'e' ||
               peek() == 'E' || peek() == '+' || peek() == '-')
            ++at_;
        return at_ > start && std::isdigit(static_cast<unsigned char>(text_[at_ - 1]));
    }

    // Reads the inside of an object or array after its opening bracket: an immediate close is an
    // empty container, otherwise comma-separated entries up to the close, each preceded by a key
    // and colon in an object.
    bool members(int depth, char close, bool object) {
        if (take(close)) return true;
        do {
            if (object) {
                std::string key;
                if (!string(&key) || !take(':')) return false;
                if (depth == 0 && keys_) keys_->insert(key);
            }
            if (!value(depth + 1)) return false;
        } while (take(','));
        return take(close);
    }

    // Nesting deeper than 32 levels fails; the first character picks the kind of value, and
    // anything else is tried as a number.
    bool value(int depth) {
        blanks();
        if (depth > 32) return false;
        switch (peek()) {
            case '{':
                ++at_;
                return members(depth, '}', true);
            case '[':
                ++at_;
                return members(depth, ']', false);
            case '"':
                return string(nullptr);
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }

    std::string_view text_;
    std::set<std::string>* keys_;
    std::size_t at_ = 0;
};

}  // namespace kzisp::cli::test
