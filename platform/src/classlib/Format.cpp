// The bounded formatter behind CString::Format. Arguments arrive typed
// (FormatArg), so a format string from a skin or a translation can at worst
// print the wrong thing; it never reads past the arguments it was given.
#include "platform/classlib/String.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace platform::classlib {
namespace {

// The printf flags, width and precision parsed from one conversion. A precision of -1 means none
// was given. Width stays within 0..kMaxFormatField whether it came from digits or from a '*'
// argument.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alt = false;
    int width = 0;
    int precision = -1;
};

void Pad(std::u16string& out, size_t count, WCHAR ch) { out.append(count, ch); }

// Emits `body` (already converted) with the sign/prefix and padding rules of
// printf: zero padding goes between the prefix and the digits.
void EmitNumber(std::u16string& out, const Spec& spec, std::u16string_view prefix, std::u16string_view digits) {
    // fill is how far prefix plus digits fall short of the width. For example, width 6 with prefix
    // "-" and digits "42" gives a fill of 3: "   -42" normally, or "-00042" with the zero flag.
    size_t length = prefix.size() + digits.size();
    size_t width = static_cast<size_t>(spec.width);
    size_t fill = width > length ? width - length : 0;
    // Left justification wins over the zero flag, and pads with spaces after the digits.
    if (spec.left) {
        out.append(prefix);
        out.append(digits);
        Pad(out, fill, u' ');
    } else if (spec.zero && spec.precision < 0) {
        out.append(prefix);
        Pad(out, fill, u'0');
        out.append(digits);
    } else {
        Pad(out, fill, u' ');
        out.append(prefix);
        out.append(digits);
    }
}

void EmitText(std::u16string& out, const Spec& spec, std::u16string_view text) {
    // The precision cuts the text to at most that many UTF-16 units before any padding. For
    // example, "%-5.2s" of "hello" gives "he" followed by three spaces.
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
        text = text.substr(0, static_cast<size_t>(spec.precision));
    size_t width = static_cast<size_t>(spec.width);
    size_t fill = width > text.size() ? width - text.size() : 0;
    if (!spec.left) Pad(out, fill, u' ');
    out.append(text);
    if (spec.left) Pad(out, fill, u' ');
}

// Collects digits least significant first, then appends them in reverse. 24 units cover the 22
// octal digits of the largest 64-bit value.
std::u16string Digits(uint64_t value, unsigned base, bool upper, int precision) {
    WCHAR buffer[24];
    size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A value of 0 produces no digits here, so the minimum below is what prints it as "0" when no
    // precision was given.
    while (value) {
        buffer[n++] = static_cast<WCHAR>(set[value % base]);
        value /= base;
    }
    std::u16string digits;
    // The precision is a minimum digit count filled with leading zeros. For example, Digits(7, 10,
    // false, 3) yields "007".
    size_t minimum = precision < 0 ? 1 : static_cast<size_t>(precision);
    if (n < minimum) digits.assign(minimum - n, u'0');
    while (n) digits += buffer[--n];
    return digits;
}

// Reads the decimal digits starting at i and leaves i past all of them. The value is clamped at
// kMaxFormatField on every step, so a long run such as "99999999" stops growing at the cap instead
// of overflowing int.
int ReadNumber(std::u16string_view format, size_t& i) {
    int value = 0;
    while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        value = std::min(value * 10 + (format[i] - u'0'), kMaxFormatField);
        ++i;
    }
    return value;
}

}  // namespace

// Appends the formatted text to out. Each conversion and each '*' consumes the next argument in
// order. Once the arguments run out, a conversion prints nothing and a '*' reads as 0.
void FormatInto(std::u16string& out, std::u16string_view format, const FormatArg* args, size_t count) {
    size_t next = 0;
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
    // Reads a '*' width or precision. A missing argument gives 0. Non-Signed kinds are read
    // through u. The result is clamped to ±kMaxFormatField so that the negation of a negative
    // width stays in range.
    auto takeInt = [&]() -> int {
        const FormatArg* a = take();
        if (!a) return 0;
        int64_t v = a->kind == FormatArg::Kind::Signed ? a->i : static_cast<int64_t>(a->u);
        return static_cast<int>(std::clamp<int64_t>(v, -kMaxFormatField, kMaxFormatField));
    };

    // Each pass copies the literal run up to the next '%', then handles one conversion.
    for (size_t i = 0; i < format.size();) {
        size_t percent = format.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        i = percent + 1;
        if (i >= format.size()) break;  // a lone '%' at the end prints nothing

        Spec spec;
        // Flags may come in any order and may repeat; the first character that is not a flag ends
        // the loop.
        for (bool flags = true; flags && i < format.size(); ) {
            switch (format[i]) {
            case u'-': spec.left = true; ++i; break;
            case u'+': spec.plus = true; ++i; break;
            case u' ': spec.space = true; ++i; break;
            case u'0': spec.zero = true; ++i; break;
            case u'#': spec.alt = true; ++i; break;
            default: flags = false;
            }
        }
        if (i < format.size() && format[i] == u'*') {
            ++i;
            int w = takeInt();
            // A negative '*' width means left justification at its magnitude, as in printf: -8
            // sets left and a width of 8.
            if (w < 0) {
                spec.left = true;
                w = -w;
            }
            spec.width = w;
        } else {
            spec.width = ReadNumber(format, i);
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            if (i < format.size() && format[i] == u'*') {
                ++i;
                int p = takeInt();
                // A negative '*' precision counts as no precision at all.
                spec.precision = p < 0 ? -1 : p;
            } else {
                spec.precision = ReadNumber(format, i);
            }
        }
        // Length modifiers carry no information here: each argument knows its type.
        while (i < format.size()) {
            WCHAR c = format[i];
            if (c == u'h' || c == u'l' || c == u'L' || c == u'q' || c == u'j' || c == u'z' || c == u't') {
                ++i;
            } else if (c == u'I') {
                ++i;
                if (format.substr(i, 2) == u"64" || format.substr(i, 2) == u"32") i += 2;
            } else {
                break;
            }
        }
        // A format that ends inside a spec (for example "%5" at the end) prints nothing for it.
        // Arguments already consumed by '*' stay consumed.
        if (i >= format.size()) break;
        WCHAR conversion = format[i++];

        switch (conversion) {
        case u'%':
            out += u'%';
            break;
        case u'd':
        case u'i': {
            const FormatArg* a = take();
            // A string argument under %d still uses up its slot but prints nothing.
            if (!a || a->kind == FormatArg::Kind::Wide || a->kind == FormatArg::Kind::Narrow) break;
            int64_t v = a->kind == FormatArg::Kind::Signed ? a->i : static_cast<int64_t>(a->u);
            // A 32-bit unsigned argument under %d prints as the int it is on Windows.
            if (a->kind == FormatArg::Kind::Unsigned && a->u <= 0xFFFFFFFFu) v = static_cast<int32_t>(a->u);
            // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude becomes 2^63.
            uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            // A minus sign always wins; otherwise '+' is preferred over ' '.
            std::u16string_view prefix = v < 0 ? u"-" : (spec.plus ? u"+" : (spec.space ? u" " : u""));
            // As in printf, "%.0d" of 0 prints no digits, though the width still pads.
            std::u16string digits = spec.precision == 0 && v == 0 ? u"" : Digits(magnitude, 10, false, spec.precision);
            EmitNumber(out, spec, prefix, digits);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            const FormatArg* a = take();
            if (!a || a->kind == FormatArg::Kind::Wide || a->kind == FormatArg::Kind::Narrow) break;
            uint64_t v = a->kind == FormatArg::Kind::Signed ? static_cast<uint64_t>(a->i) : a->u;
            // Negative ints print as their 32-bit pattern, as Windows' int is.
            if (a->kind == FormatArg::Kind::Signed && a->i < 0 && a->i >= INT32_MIN) v = static_cast<uint32_t>(a->i);
            // 'u' selects base 10, 'o' base 8, and both 'x' and 'X' base 16.
            unsigned base = conversion == u'u' ? 10 : (conversion == u'o' ? 8 : 16);
            std::u16string_view prefix;
            // '#' adds "0x" or "0X" only for a nonzero hex value.
            if (spec.alt && v != 0 && base == 16) prefix = conversion == u'X' ? u"0X" : u"0x";
            if (spec.alt && base == 8) prefix = u"0";
            std::u16string digits = spec.precision == 0 && v == 0 ? u"" : Digits(v, base, conversion == u'X', spec.precision);
            // The octal '#' prefix is dropped when the digits already start with zero. "%#o" of 8
            // gives "010", "%#o" of 0 gives "0", and "%#.0o" of 0 keeps the prefix alone, giving
            // "0".
            if (base == 8 && !digits.empty() && digits[0] == u'0') prefix = {};
            EmitNumber(out, spec, prefix, digits);
            break;
        }
        case u'p': {
            const FormatArg* a = take();
            if (!a) break;
            // %p accepts an argument of any kind and prints exactly 16 uppercase hex digits. The
            // forced precision means the zero flag never applies; only width and '-' affect the
            // result.
            uint64_t v = a->kind == FormatArg::Kind::Signed ? static_cast<uint64_t>(a->i) : a->u;
            Spec hex = spec;
            hex.precision = 16;
            EmitNumber(out, hex, u"", Digits(v, 16, true, 16));
            break;
        }
        case u'c':
        case u'C': {
            const FormatArg* a = take();
            if (!a || a->kind == FormatArg::Kind::Wide || a->kind == FormatArg::Kind::Narrow) break;
            uint64_t v = a->kind == FormatArg::Kind::Signed ? static_cast<uint64_t>(a->i) : a->u;
            // The value is cut to one UTF-16 unit. The precision is cleared so that "%.0c" still
            // prints the character.
            WCHAR ch = static_cast<WCHAR>(v);
            Spec text = spec;
            text.precision = -1;
            EmitText(out, text, std::u16string_view(&ch, 1));
            break;
        }
        case u's':
        case u'S': {
            const FormatArg* a = take();
            if (!a) break;
            // Wide text uses its stored length; Narrow text goes through the GBK conversion; null
            // pointers print "(null)". Numeric arguments, and a nonzero Pointer, print nothing.
            if (a->kind == FormatArg::Kind::Wide) {
                EmitText(out, spec, a->wide ? std::u16string_view(a->wide, a->wideLen) : std::u16string_view(u"(null)"));
            } else if (a->kind == FormatArg::Kind::Narrow) {
                EmitText(out, spec, a->narrow ? GbkToUtf16(a->narrow) : std::u16string(u"(null)"));
            } else if (a->kind == FormatArg::Kind::Pointer && a->u == 0) {
                EmitText(out, spec, u"(null)");
            }
            break;
        }
        default:
            // An unknown conversion is printed as written, so the mistake shows.
            out += u'%';
            out += conversion;
            break;
        }
    }
}

}  // namespace platform::classlib
