// The scene script's words: the tokenizer of a line, the value parsers, and the reader of a
// statement's name=value parameters, which reports each bad value at its column.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Scene.h"

namespace host {

struct Token {
    std::string Text; // the whole token, quotes removed from its value
    int Column = 0;
    std::string Key;   // for key=value
    std::string Value; // for key=value
    int ValueColumn = 0;
    bool Keyed = false;
};

// Splits a line into tokens: blanks separate, '#' starts a comment, "..." quotes a value.
std::vector<Token> Tokenize(const std::string &line, int lineNo, std::vector<SceneError> &errors);

// A finite number in the C locale, the whole text.
bool ParseDouble(const std::string &s, double &v);
// Two hex digits at `at`.
bool ParseHexByte(const std::string &s, size_t at, uint32_t &v);
// "#RRGGBBAA" (or "#RRGGBB", opaque) to an ARGB word.
bool ParseColor(const std::string &s, uint32_t &argb);
// A name of a chart, line or camera: letters, digits, '_', '-' and '.'.
bool ValidName(const std::string &n);

// The parameters of one statement: key=value tokens, read by the statement and checked
// for leftovers. Each reader gives the fallback when the key is absent or its value bad,
// and reports a bad value at its column.
class Params {
  public:
    Params(std::vector<Token> tokens, int line, std::vector<SceneError> &errors)
        : Tokens(std::move(tokens)), Line(line), Errors(errors) {}

    // The token of `key`, or null; marks the key as one the statement knows.
    const Token *Find(const std::string &key);
    void Error(const Token &t, const std::string &message);

    double Number(const std::string &key, double fallback);
    float Float(const std::string &key, float fallback);
    // 0..255, or 0%..100% when `percentAllowed`.
    uint8_t Byte(const std::string &key, uint8_t fallback, bool percentAllowed = false);
    bool Flag(const std::string &key, bool fallback);
    uint32_t Color(const std::string &key, uint32_t fallback);
    uint32_t Duration(const std::string &key); // 0 when absent
    uint8_t Ease(const std::string &key);      // ekLinear when absent
    // The index of the value in `names`.
    uint8_t Choice(const std::string &key, const std::vector<std::string> &names, uint8_t fallback);
    // Three numbers x,y,z into `out`; false (and `out` untouched) when absent or bad.
    bool Vector(const std::string &key, float out[3]);
    std::string Text(const std::string &key, const std::string &fallback);
    // Every key=value that no reader asked for, and every stray word, is an error.
    void CheckAllUsed(const std::string &command);

  private:
    std::vector<Token> Tokens;
    int Line;
    std::vector<SceneError> &Errors;
    std::set<std::string> Known;
};

} // namespace host
