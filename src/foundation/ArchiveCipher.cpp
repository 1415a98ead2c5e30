/*
 * Enciphers and deciphers byte strings in place, and derives the key text for a password. Each
 * byte costs one Blowfish block encryption, of which only the first output byte is used. The
 * constructor takes its key text as given; salting and encoding are done by MakeArchiveKeyText,
 * which the caller runs beforehand.
 */
#include "ArchiveCipher.h"

#include <crypto++/base64.h>
#include <crypto++/blowfish.h>
#include <crypto++/crc.h>
#include <crypto++/filters.h>
#include <crypto++/sha.h>

#include <cstring>

// "&qwerT", the section sign (0xA7 in the ANSI code page), "@'JkhUVBNMp47xck".
const std::string_view ArchiveKeySalt = "&qwerT\xA7@'JkhUVBNMp47xck";

struct TArchiveCipher::TBlockCipher {
    CryptoPP::BlowfishEncryption Encryption;
};

TArchiveCipher::TArchiveCipher(std::string_view keyText)
    : block_(std::make_unique<TBlockCipher>()) {
    std::uint8_t key[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1 sha;
    sha.CalculateDigest(key, reinterpret_cast<const CryptoPP::byte*>(keyText.data()),
                        keyText.size());
    block_->Encryption.SetKey(key, sizeof key);
    // Needs the key set first, as the starting register is itself encrypted in place.
    feedback_.fill(0xFF);
    block_->Encryption.ProcessBlock(feedback_.data());
}

// Defined here, where TBlockCipher is complete, as the unique_ptr needs that to delete it.
TArchiveCipher::~TArchiveCipher() = default;

void TArchiveCipher::Encipher(std::string& bytes) {
    std::uint8_t stream[8];
    for (char& c : bytes) {
        block_->Encryption.ProcessBlock(feedback_.data(), stream);
        const auto out = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ stream[0]);
        // Drops the oldest register byte and appends the new cipher byte, so the register holds
        // the last eight cipher bytes once eight have passed.
        std::memmove(feedback_.data(), feedback_.data() + 1, 7);
        feedback_[7] = out;
        c = static_cast<char>(out);
    }
}

void TArchiveCipher::Decipher(std::string& bytes) {
    std::uint8_t stream[8];
    for (char& c : bytes) {
        block_->Encryption.ProcessBlock(feedback_.data(), stream);
        // Saved before c is overwritten, because the register must take the cipher byte and not
        // the plain one. The block cipher runs in its encrypting direction here too, which yields
        // the same stream as Encipher.
        const auto in = static_cast<std::uint8_t>(c);
        std::memmove(feedback_.data(), feedback_.data() + 1, 7);
        feedback_[7] = in;
        c = static_cast<char>(in ^ stream[0]);
    }
}

std::string MakeArchiveKeyText(std::string_view password) {
    std::string text(ArchiveKeySalt);
    text += password;
    CryptoPP::CRC32 crc;
    crc.Update(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    CryptoPP::byte digest[4];
    crc.Final(digest); // little-endian bytes of the final CRC value
    std::string key;
    // The source pumps everything at once and owns the attached encoder and sink, so nothing needs
    // deleting. Four bytes become six characters and "==", without a line break.
    CryptoPP::StringSource source(
        digest, sizeof digest, true,
        new CryptoPP::Base64Encoder(new CryptoPP::StringSink(key), false));
    return key;
}
