/*
 * Turns a module's name, version numbers, source revision text and build date text into fields and
 * logs them on one line. Text that cannot be read leaves zero or a marker value instead of an
 * error.
 */
#include "base/Infra3/Version.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Infra3/PrintLog.h"

namespace Talvo {
namespace Infra {

CVersion::CVersion(const char* name_, int major_, int minor_, int revision_, const char* sourceRevision,
                   const char* buildDate)
    : name{}, major(major_), minor(minor_), revision(revision_), svn(0), year(0), month(0), day(0) {
    if (name_ != nullptr) std::snprintf(name, sizeof name, "%s", name_);
    if (sourceRevision != nullptr) {
        // "237692M" starts with a digit and atoi stops at the M, giving 237692. In "$Rev: 52 $"
        // the prefix up to the colon is skipped and %d passes over the space, giving 52.
        if (std::isdigit(static_cast<unsigned char>(sourceRevision[0]))) {
            svn = std::atoi(sourceRevision);
        } else if (std::sscanf(sourceRevision, "%*[$a-zA-Z:]%d", &svn) != 1) {
            svn = 0;
        }
    }
    if (buildDate != nullptr && std::strlen(buildDate) >= 3) {
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Stays 13 when the first three letters match no month name, which tells an unknown month
        // from a missing date (0).
        month = 13;
        for (int i = 0; i < 12; ++i) {
            if (std::strncmp(buildDate, months[i], 3) == 0) {
                month = i + 1;
                break;
            }
        }
        if (std::strlen(buildDate) > 3 && std::sscanf(buildDate + 3, "%d %d", &day, &year) != 2) {
            // A date that does not parse leaves what could be read.
        }
    }
}

void CVersion::print() const {
    logInfo("[*] %s %d.%d.%d.%d Built in %d/%2d/%2d [*]\n", name, major, minor, revision, svn, year, month, day);
}

const CVersion& infraVersion() {
    static const CVersion version("Infra", 1, 0, 0, "237692M", "Dec 13 2014");
    return version;
}

}  // namespace Infra
}  // namespace Talvo
