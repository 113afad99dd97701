/*
 * Hashes passwords with Argon2 and checks them against stored PHC strings. Both public functions
 * fill a Phc and pass it to compute_hash, which writes over its hash field, so that field's length
 * on entry sets the length of the output. A new hash uses the default costs and a fresh salt,
 * while a check takes variant, version, costs, salt and length from the stored string.
 */
#include "platform/crypto/password_hash.hpp"

#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/secret.hpp"

#include <argon2.h>
#include <sodium.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tallowick {
namespace {

constexpr std::size_t salt_size = 16;
constexpr std::size_t hash_size = 32;
constexpr int base64_variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;

/// What a PHC string holds. The defaults are those of every new hash.
struct Phc {
    argon2_type variant = Argon2_id;
    std::uint32_t version = ARGON2_VERSION_13;
    // 19 MiB. Changing a cost here affects new hashes only, because parse_phc replaces all these
    // defaults with stored values.
    std::uint32_t memory_kib = 19'456;
    std::uint32_t passes = 2;
    std::uint32_t lanes = 1;
    std::string salt;
    std::string hash;
};

std::uint8_t* bytes_of(std::string& text) {
    return reinterpret_cast<std::uint8_t*>(text.data());
}

std::string to_base64(std::string bytes) {
    // The encoded length counts a closing zero: 16 bytes need 23, for 22 characters. The returned
    // pointer is made into a new string that ends before that zero.
    std::string text(sodium_base64_encoded_len(bytes.size(), base64_variant), '\0');
    return sodium_bin2base64(text.data(), text.size(), bytes_of(bytes), bytes.size(), base64_variant);
}

bool read_base64(std::string_view text, std::string& bytes) {
    // Decoding never gives more bytes than there are characters, so this is room enough until the
    // real size is known. As no end pointer is passed below, characters left over count as a
    // failure.
    bytes.resize(text.size());
    std::size_t size = 0;
    const int status = sodium_base642bin(bytes_of(bytes), bytes.size(), text.data(), text.size(), nullptr, &size,
                                         nullptr, base64_variant);
    bytes.resize(size);
    return status == 0;
}

bool read_number(std::string_view text, std::string_view label, std::uint32_t& number) {
    if (!text.starts_with(label)) {
        return false;
    }
    const auto value = parse_unsigned<std::uint32_t>(text.substr(label.size()));
    number = value.value_or(0);
    return value.has_value();
}

bool read_variant(std::string_view name, argon2_type& variant) {
    return std::ranges::any_of(std::array{Argon2_d, Argon2_i, Argon2_id}, [&](argon2_type candidate) {
        // Set before the comparison, so the search stops with the matching variant in place.
        // Without a match it holds the last one tried, and only the return value tells.
        variant = candidate;
        return name == argon2_type2string(candidate, 0);
    });
}

/// "$argon2id$v=19$m=19456,t=2,p=1$SALT$HASH"
std::optional<Phc> parse_phc(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, '$');
    // The leading '$' makes an empty first part, followed by variant, version, costs, salt and
    // hash.
    if (parts.size() != 6 || !parts[0].empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> costs = split(parts[3], ',');
    Phc phc;
    // The order matters: the chain stops at the first failure, so the count of costs is checked
    // before they are indexed.
    const bool sound = read_variant(parts[1], phc.variant) && read_number(parts[2], "v=", phc.version) &&
                       costs.size() == 3 && read_number(costs[0], "m=", phc.memory_kib) &&
                       read_number(costs[1], "t=", phc.passes) && read_number(costs[2], "p=", phc.lanes) &&
                       read_base64(parts[4], phc.salt) && read_base64(parts[5], phc.hash);
    return sound ? std::optional(phc) : std::nullopt;
}

// malloc would keep a block of this size for every thread that has ever hashed. Mapped memory goes back at once.
// Only the library's lowest call takes an allocator, which is why the PHC string is read and written here.
int map_memory(std::uint8_t** memory, std::size_t size) {
    // mmap reports failure as MAP_FAILED, which is not null, while the library recognizes a failed
    // allocation by a null pointer.
    void* const block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *memory = block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
    return *memory ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void unmap_memory(std::uint8_t* memory, std::size_t size) {
    ::munmap(memory, size);
}

/// Overwrites `phc.hash`, at its present length, with the hash of the password. Gives the library's status.
int compute_hash(std::string password, Phc& phc) {
    // One thread works through the lanes in turn, which affects the time but not the hash. The
    // flag lets the library clear the password buffer, so the password is taken by value and the
    // caller's text stays intact.
    argon2_context context{
        .out = bytes_of(phc.hash),
        .outlen = static_cast<std::uint32_t>(phc.hash.size()),
        .pwd = bytes_of(password),
        .pwdlen = static_cast<std::uint32_t>(password.size()),
        .salt = bytes_of(phc.salt),
        .saltlen = static_cast<std::uint32_t>(phc.salt.size()),
        .t_cost = phc.passes,
        .m_cost = phc.memory_kib,
        .lanes = phc.lanes,
        .threads = 1,
        .version = phc.version,
        .allocate_cbk = map_memory,
        .free_cbk = unmap_memory,
        .flags = ARGON2_FLAG_CLEAR_PASSWORD,
    };
    return argon2_ctx(&context, phc.variant);
}

} // namespace

Result<std::string> argon2_hash(std::string_view password) {
    // The zeros only set the output length to 32 bytes.
    Phc phc{.salt = random_bytes(salt_size), .hash = std::string(hash_size, '\0')};
    if (const int status = compute_hash(std::string(password), phc); status != ARGON2_OK) {
        return fail("{}", argon2_error_message(status));
    }
    // Labels, order and separators must stay as parse_phc reads them, or new hashes would match no
    // password.
    return fmt::format("${}$v={}$m={},t={},p={}${}${}", argon2_type2string(phc.variant, 0), phc.version, phc.memory_kib,
                       phc.passes, phc.lanes, to_base64(phc.salt), to_base64(phc.hash));
}

Result<bool> argon2_matches(std::string_view password, std::string_view stored) {
    std::optional<Phc> phc = parse_phc(stored);
    if (!phc) {
        return false;
    }
    // Copied first, because compute_hash overwrites the field; otherwise the new hash would be
    // compared with itself.
    const std::string expected = phc->hash;
    const int status = compute_hash(std::string(password), *phc);
    // A lack of memory says nothing about the password, so it must not look like a mismatch. Other
    // failures, such as costs that the library refuses, end as false.
    if (status == ARGON2_MEMORY_ALLOCATION_ERROR) {
        return fail("{}", argon2_error_message(status));
    }
    return status == ARGON2_OK && equal_secrets(phc->hash, expected);
}

} // namespace tallowick
