#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace settings {

/// Scrambling of stored passwords. Not encryption: it keeps a password out
/// of plain sight in "database.ini", nothing more.
///
/// A scrambled text is the upper-case hexadecimal form of a byte block of
/// 5 + n + L bytes (L the password length, at most 60; n random 0..19):
///
///     byte  1, 2    random
///     byte  3       random 1..254, stored as is
///     byte  4       s, position of the first password byte (6 + r, r < n)
///     byte  5       L
///     bytes 6..s-1  random
///     bytes s..     the password in code page 1251, then random to the end
///
/// The block is XORed in 4-byte little-endian words with a key word that a
/// linear congruential step (32-bit signed, wrapping) advances per word;
/// the last 2 to 4 bytes reuse the last key word, a single last byte stays.
/// The generator's constants are frozen: texts scrambled by any build must
/// unscramble with every later one.
class TCryptoClass {
public:
    /// Answers a number 0..bound-1 (bound ≥ 1), like the old Random(bound).
    using RandomSource = std::function<int(int bound)>;

    enum Status { Ok = 0, TooShort = 1, BadHeader = 2 };

    /// The shared instance, drawing from the system's random generator.
    static TCryptoClass& instance();

    TCryptoClass();
    /// A fixed random source (tests).
    explicit TCryptoClass(RandomSource random);

    /// The scrambled text; empty when `text` is longer than 60 characters.
    /// Characters without a place in 1251 are stored as "?".
    QString Scramble(const QString& text) const;

    /// The password back. `status` (optional): Ok; TooShort for 4 bytes or
    /// fewer; BadHeader when the header points outside the block. The text
    /// is empty unless the status is Ok. Pairs that are not hexadecimal
    /// count as 0, a final odd digit is ignored.
    QString Unscramble(const QString& hex, int* status = nullptr) const;

    /// The longest password that can be stored.
    static constexpr int kMaxLength = 60;

private:
    RandomSource m_random;
};

} // namespace settings
