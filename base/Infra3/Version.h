// Version record that each library prints about itself.
#pragma once

namespace Talvo {
namespace Infra {

class CVersion {
public:
    CVersion(const char* name, int major, int minor, int revision, const char* sourceRevision, const char* buildDate);
    // Logs "[*] name major.minor.revision.source Built in year/month/day [*]" at info level.
    void print() const;

    char name[32];
    int major;
    int minor;
    int revision;
    int svn;
    int year;
    int month;
    int day;
};

// The base library's own record.
const CVersion& infraVersion();

}  // namespace Infra
}  // namespace Talvo
