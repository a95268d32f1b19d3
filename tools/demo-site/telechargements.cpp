/*
 * Builds the contents of the offered files in memory, with no library for the PDF or PNG formats.
 * telechargement picks by name; the helpers compute the parts those formats depend on, namely
 * offsets, lengths and checksums, so these follow when the text or the pixels change. Nothing is
 * shared between calls.
 */
#include "telechargements.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace demo {
namespace {

// A cross-reference entry must be exactly 20 bytes, the space before the newline included: offset
// 9 gives "0000000009 00000 n ".
std::string position_xref(std::size_t position) {
    std::array<char, 32> tampon{};
    std::snprintf(tampon.data(), tampon.size(), "%010zu 00000 n \n", position);
    return tampon.data();
}

std::string pdf_exemple() {
    const std::string texte = "BT /F1 24 Tf 72 760 Td (Bramolet - document de demonstration) Tj ET\n";
    const std::array<std::string, 5> objets{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(texte.size()) + " >>\nstream\n" + texte + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    const std::string nombre = std::to_string(objets.size() + 1);
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 " + nombre + "\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < objets.size(); ++i) {
        // Taken before the object is appended, so it is the offset where the object starts; the
        // first is 9, the length of the header line.
        xref += position_xref(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objets[i] + "\nendobj\n";
    }
    const std::size_t debut_xref = pdf.size();
    pdf += xref;
    pdf += "trailer\n<< /Size " + nombre + " /Root 1 0 R >>\nstartxref\n" + std::to_string(debut_xref) + "\n%%EOF\n";
    return pdf;
}

std::uint32_t crc32(std::string_view octets) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : octets) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::uint32_t adler32(std::string_view octets) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : octets) {
        a = (a + static_cast<unsigned char>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void ajouter_u32(std::string &sortie, std::uint32_t valeur) {
    for (int decalage = 24; decalage >= 0; decalage -= 8) {
        sortie += static_cast<char>((valeur >> decalage) & 0xFFu);
    }
}

// The length counts the data alone, while the CRC covers the type and the data.
void ajouter_bloc(std::string &png, std::string_view type, std::string_view donnees) {
    ajouter_u32(png, static_cast<std::uint32_t>(donnees.size()));
    std::string corps{type};
    corps += donnees;
    png += corps;
    ajouter_u32(png, crc32(corps));
}

// A 16 × 16 gradient, stored without compression: one deflate block is enough.
std::string png_exemple() {
    constexpr int cote = 16;
    std::string lignes;
    for (int y = 0; y < cote; ++y) {
        // Every PNG row starts with a filter byte; 0 means the pixels are stored as they are.
        lignes += '\0';
        for (int x = 0; x < cote; ++x) {
            lignes += static_cast<char>(x * 16);
            lignes += static_cast<char>(y * 16);
            lignes += static_cast<char>(0x80);
        }
    }
    std::string zlib = "\x78\x01\x01";
    // 16 rows of 1 + 48 bytes make 784, or 0x0310, well under the 65535 a stored block can hold.
    // The length goes low byte first, then its complement: 10 03 EF FC.
    const auto taille = static_cast<std::uint16_t>(lignes.size());
    zlib += static_cast<char>(taille & 0xFFu);
    zlib += static_cast<char>(taille >> 8);
    zlib += static_cast<char>(~taille & 0xFFu);
    zlib += static_cast<char>((~taille >> 8) & 0xFFu);
    zlib += lignes;
    ajouter_u32(zlib, adler32(lignes));

    std::string entete;
    ajouter_u32(entete, cote);
    ajouter_u32(entete, cote);
    // The explicit length keeps the zero bytes, where a plain literal would end at the first one.
    entete += std::string{"\x08\x02\x00\x00\x00", 5}; // 8 bits, RGB, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    ajouter_bloc(png, "IHDR", entete);
    ajouter_bloc(png, "IDAT", zlib);
    ajouter_bloc(png, "IEND", "");
    return png;
}

bool nom_simple(std::string_view nom) {
    const auto permis = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    };
    return !nom.empty() && nom.front() != '.' && std::ranges::all_of(nom, permis);
}

} // namespace

// The known names come first because they would also pass nom_simple and get the short text.
std::optional<Telechargement> telechargement(std::string_view nom) {
    if (nom == "exemple.pdf") {
        return Telechargement{"application/pdf", pdf_exemple()};
    }
    if (nom == "image.png") {
        return Telechargement{"image/png", png_exemple()};
    }
    if (nom == "notes.txt") {
        return Telechargement{"text/plain; charset=utf-8",
                              "Notes de démonstration\n\n- première ligne\n- deuxième ligne\n"};
    }
    if (nom_simple(nom)) {
        return Telechargement{"application/octet-stream", "Fichier de démonstration : " + std::string(nom) + "\n"};
    }
    return std::nullopt;
}

} // namespace demo
