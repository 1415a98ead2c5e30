#pragma once
// The cipher of the data archive files: Blowfish in 8-bit cipher-feedback
// mode. The key is the SHA-1 digest of a key text; the feedback register
// starts as the encryption of eight 0xFF bytes. The cipher only keeps the
// shipped rule data from being read casually: it gives no secrecy against
// anyone who has the program, and no proof that a file is intact.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Not synchronized: one thread at a time per object.
class TArchiveCipher {
  public:
    explicit TArchiveCipher(std::string_view keyText);
    ~TArchiveCipher();
    TArchiveCipher(const TArchiveCipher&) = delete;
    TArchiveCipher& operator=(const TArchiveCipher&) = delete;

    // Both run the feedback on from the previous call, so a file may be
    // handled in blocks of any size with one object.
    void Encipher(std::string& bytes);
    void Decipher(std::string& bytes);

  private:
    struct TBlockCipher;
    std::unique_ptr<TBlockCipher> block_;
    std::array<std::uint8_t, 8> feedback_{};
};

// CRC-32 (reflected polynomial 0xEDB88320) of salt + password, its four bytes
// little-endian, in base64: the 8-character key text of an archive password.
std::string MakeArchiveKeyText(std::string_view password);

// The fixed salt put before every password.
extern const std::string_view ArchiveKeySalt;
