// Text helpers: bounded copies between device text (UTF-8) and the
// application's character set (also UTF-8 on this platform, so the charset
// step copies bytes and only the bounds differ), the clean-up of a UTF-8
// character cut at an array boundary, JSON string values, one value of a
// key/value text reply, and a small tokenizer.
#pragma once

#include <vector>
#include <string>

namespace Json {
class Value;
}

// Charset copies (lengths in bytes). See the notes of each for terminators:
// callers zero their arrays first and pass one byte less than the array size
// when they need a terminator.
int ConvertUtf8ToAnsi(const char* src, int srcLen, char* dst, int dstLen);
std::string ConvertUtf8ToAnsi(const std::string& s);
std::string ConvertAnsiToUtf8(const std::string& s);
int ConvertUtf8ToAnsi(const std::string& s, char* dst, int size);
int ConvertAnsiToUtf8(const char* src, int srcLen, char* dst, int dstLen);
// Copies the zero-terminated src into dst whole.
void Change_Utf8_Assic(const unsigned char* src, char* dst);
int Change_Assic_UTF8(const char* src, int srcLen, char* dst, int dstLen);

// Clears a UTF-8 character cut off at the end of the first len bytes of buf
// (len 0: the whole zero-terminated text). Returns the number of bytes after
// the last lead byte, 8 when none was found in the last 8 bytes, 0 when the
// text is shorter than len, -1 for a null buf or negative len.
int Cut_UTF8_Tail(unsigned char* buf, int len);

// JSON string values. GetJsonString zero-fills size bytes of out and copies at
// most size - 1 bytes of a string value (1), or returns 0 for a non-string.
int GetJsonString(const Json::Value& v, char* out, int size, bool convert);
// Stores text as a JSON string (1); 0 for a null text.
int SetJsonString(Json::Value& v, const char* text, bool convert);
// SetJsonString with the conversion; size is not used.
int packetStrToJsonNode(Json::Value& v, const char* text, int size);
// GetJsonString with the conversion; 0 and nothing written for a null out or
// a null (missing) value.
int parseJsonNodeToStr(const Json::Value& v, char* out, int size);

// The value between key and the first end after it, copied into out (size
// bytes zero-filled first) when shorter than size. Returns a pointer to the
// value inside text, or null.
const char* GetProtocolValue(const char* text, const char* key, const char* end, char* out, int size);

// Word splitting helpers of CStrParse.
int split_str(const char* src, char* word, char* rest, const char* separator, unsigned long maxLen);
int trim_blank(char* s, unsigned long maxLen);

// Splits a text at a separator (default ":") into words, trimmed of blanks
// by default. Words past the end read as the fallback word, whose value is 0.
class CStrParse {
public:
    CStrParse();
    CStrParse(const std::string& text, const std::string& separator);
    virtual ~CStrParse();

    void setSpliter(const std::string& separator) { m_separator = separator; }
    void setTrim(bool trim) { m_trim = trim; }
    int Parse(const std::string& text);
    // Word i (0-based); a negative i steps to the word after the last one read.
    std::string getWord(int i = -1);
    long getValue(int i = -1);
    std::size_t Size() const { return m_words.size(); }

    static const char* fallbackWord();

private:
    std::string m_text;
    std::string m_separator;
    bool m_trim;
    unsigned m_cursor;
    std::vector<std::string> m_words;
};
