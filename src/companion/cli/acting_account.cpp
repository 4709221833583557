#include "companion/cli/acting_account.h"

#include "common/os_file_info.h"
#include "common/path_parts.h"
#include "common/process_start.h"
#include "companion/cli/output.h"

bool ActAsOwnerOf(const std::string& dir, std::string& why) {
  if (!OsIsAdministrator()) return true;
  // A directory that is not there is worked on as the one it would be
  // made in; the command's own open then says what is missing.
  std::string here = dir.empty() ? "." : dir;
  OsFileInfo info;
  int osError;
  while ((osError = OsLookAt(here.c_str(), true, &info)) == OsNoEntry && DirectoryOf(here) != here)
    here = DirectoryOf(here);
  if (osError) {
    why = "cannot look at " + ShownPath(here) + ": " + SystemReason(osError);
    return false;
  }
  switch (BecomeRunAccount(info, osError)) {
    case RunAsSelf:
    case RunAsRoot:
    case RunAsOwner: return true;
    case RunSharedByRoot:
      why = "refusing to run as root in " + ShownPath(here) + ", which other accounts may write";
      return false;
    case RunOwnerNotTaken:
      why = "cannot become the owner of " + ShownPath(here) + ": " +
            (osError == OsNoAccount ? "it has no account entry" : SystemReason(osError));
      return false;
  }
  return false;
}
