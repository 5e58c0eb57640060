/*
 * Formats the fatal report, writes it straight to standard error and aborts; also renders errors
 * in their debug form. fatal_error collects the thread name and source place, and the report is
 * built whole before the first write.
 */
#include "platform/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace vespera {

namespace {

// A write may take only part of the text, so the loop drops what was written and goes on. An
// interrupted write is retried; other failures end it silently, as the process is about to abort
// anyway.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
}

}  // namespace

// The text is quoted and escaped, so a line break shows as \n. With kind and text both empty the
// result is a pair of quotes.
std::string Error::debug() const {
    std::string out;
    if (kind.empty()) {
        append_quoted(out, text);
        return out;
    }
    out = kind;
    if (!text.empty()) {
        out += '(';
        append_quoted(out, text);
        out += ')';
    }
    return out;
}

std::string current_thread_name() {
    // Linux limits thread names to 16 bytes with the terminator, so this buffer suffices.
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
        return "<unnamed>";
    }
    return name;
}

std::string format_fatal_report(std::string_view message, std::string_view thread_name,
                                const SourcePlace& where) {
    std::string report = "fatal error on thread '";
    report += thread_name;
    report += "' at ";
    report += where.file_name();
    report += ':';
    report += std::to_string(where.line());
    report += ':';
    report += std::to_string(where.column());
    report += ":\n";
    report += message;
    report += '\n';
    return report;
}

void fatal_error(std::string_view message, const SourcePlace& where) {
    write_all(STDERR_FILENO, format_fatal_report(message, current_thread_name(), where));
    // Make sure SIGABRT is not ignored or caught by anything else on the way out.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace vespera
