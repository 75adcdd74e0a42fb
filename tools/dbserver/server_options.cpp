/*
 * Sorts the [mysqld] lines of an option file into options to pass on and lines to report as
 * ignored. Each line is trimmed, its name brought to one spelling and its value unquoted before
 * either is checked, so the list of names and the permitted characters apply to the final form.
 * Lines of other sections, blank lines and comments leave no trace in the result.
 */
#include "server_options.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/files.h"

namespace dbserver {

namespace {

// Options passed on, in MariaDB's spelling with '_'.
constexpr std::string_view kPassed[] = {
    "character_set_server", "collation_server", "character_set_client_handshake",
    "skip_character_set_client_handshake", "default_storage_engine", "default_tmp_storage_engine",
    "sql_mode", "lower_case_table_names", "explicit_defaults_for_timestamp", "default_time_zone",
    "transaction_isolation", "auto_increment_increment", "auto_increment_offset", "div_precision_increment",
    "group_concat_max_len", "ft_min_word_len", "log_bin_trust_function_creators", "event_scheduler",
    "skip_name_resolve", "max_connections", "max_connect_errors", "max_allowed_packet", "wait_timeout",
    "interactive_timeout", "net_read_timeout", "net_write_timeout", "table_open_cache",
    "table_definition_cache", "thread_cache_size", "tmp_table_size", "max_heap_table_size",
    "sort_buffer_size", "read_buffer_size", "read_rnd_buffer_size", "join_buffer_size", "key_buffer_size",
    "query_cache_type", "query_cache_size", "query_cache_limit", "innodb_file_per_table",
    "innodb_flush_log_at_trx_commit", "innodb_lock_wait_timeout", "innodb_strict_mode",
};

// Names older servers read in [mysqld], and today's names for them.
constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
    {"default_character_set", "character_set_server"},
    {"default_collation", "collation_server"},
    {"table_cache", "table_open_cache"},
};

// Checked after the quotes are gone. "+08:00" passes, while a value with a slash, a backslash or
// an inner blank does not.
constexpr std::string_view kValueCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_,.:+-";

// '\r' counts as a blank because getline leaves it at the end of a line with Windows line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Case and '-' are folded before the lookup, since the table holds only lower-case names with '_':
// "Default-Character-Set" becomes "default_character_set", then "character_set_server". Section
// names go through here too, so [MYSQLD] also matches.
std::string Canonical(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '-') c = '_';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [old, now] : kRenamed)
        if (out == old) return std::string(now);
    return out;
}

// The value as the server reads it: an unquoted value ends at a '#' after a blank; one pair of
// quotes goes.
std::string ValueOf(std::string_view raw) {
    raw = Trim(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'')) {
        // Text after the closing quote is dropped, and a '#' between the quotes is kept. Without a
        // closing quote the value is handled as unquoted.
        std::size_t close = raw.find(raw.front(), 1);
        if (close != std::string_view::npos) return std::string(raw.substr(1, close - 1));
    }
    // Starts at 1 because each test looks at the character before: "10 # note" gives "10", but
    // "a#b" stays whole.
    for (std::size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == '#' && IsBlank(raw[i - 1])) return std::string(Trim(raw.substr(0, i)));
    }
    return std::string(raw);
}

}  // namespace

ServerOptions ReadServerOptions(const std::string& optionFile) {
    ServerOptions result;
    std::optional<std::string> text = win::ReadFileBytes(optionFile);
    // An unreadable file gives two empty lists, not an error.
    if (!text) return result;
    std::istringstream in(*text);
    std::string line;
    bool inServerSection = false;
    while (std::getline(in, line)) {
        // This view points into the buffer that the next getline overwrites, so whatever is kept
        // must be copied into a string.
        std::string_view l = Trim(line);
        if (l.empty() || l.front() == '#' || l.front() == ';') continue;
        if (l.front() == '[') {
            std::size_t close = l.find(']');
            inServerSection = close != std::string_view::npos && Canonical(Trim(l.substr(1, close - 1))) == "mysqld";
            continue;
        }
        if (!inServerSection) continue;
        std::size_t eq = l.find('=');
        // Without '=' the position is npos and substr takes the whole line as the name; the value
        // then stays unset, unlike "name=", whose value is empty.
        const std::string name = Canonical(Trim(l.substr(0, eq)));
        std::optional<std::string> value;
        if (eq != std::string_view::npos) value = ValueOf(l.substr(eq + 1));
        const bool known = std::find(std::begin(kPassed), std::end(kPassed), name) != std::end(kPassed);
        // A refused line leaves an earlier accepted line of the same name in force, because the
        // replacement below is not reached.
        if (!known || (value && value->find_first_not_of(kValueCharacters) != std::string::npos)) {
            // The port, paths and the rest are the stand-in's own; they are read elsewhere.
            if (name != "port" && name != "datadir") result.ignored.emplace_back(l);
            continue;
        }
        // Names are compared in their final spelling, so table_cache=64 followed by
        // table_open_cache=128 leaves one entry, 128, at the later line's place in the order.
        std::erase_if(result.passed, [&](const dbhost::ServerOption& o) { return o.name == name; });
        result.passed.push_back({name, value});
    }
    return result;
}

}  // namespace dbserver
