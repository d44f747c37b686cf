/*
 * Lists the accepted DNS record types and SSL modes, and declares the input checks and string
 * helpers defined beside them.
 */
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace orvane::utils {

// Entries stay upper-case because validateRecordType compares its upper-cased input exactly; the
// size 19 must grow with the list.
inline constexpr std::array<std::string_view, 19> VALID_RECORD_TYPES = {
    "A", "AAAA", "CNAME", "MX", "TXT", "SRV", "NS", "CAA", "DS", "DNSKEY",
    "LOC", "SPF", "PTR", "CERT", "NAPTR", "SMIMEA", "SSHFP", "TLSA", "URI"};
inline constexpr std::array<std::string_view, 4> VALID_SSL_MODES = {"off", "flexible", "full", "strict"};

bool validateDomain(std::string_view domain);
bool validateIP(std::string_view ip);
bool isIPv4(std::string_view ip);  // trimmed dotted-decimal
bool isIPv6(std::string_view ip);  // trimmed IPv6 text form
bool validateRecordType(std::string_view type);

std::string trim(std::string_view s);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

}  // namespace orvane::utils
