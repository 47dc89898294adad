// What a torv run left behind, read back for the end-to-end checks: the areas
// of fastecho.cfg, the lists of the area database, log lines, the messages of a base.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"

namespace torv {

// Queued notices: address -> area tags (an empty vector is an empty list).
using tNoticeMap = std::map<std::string, std::vector<std::string>>;

// A configuration, database or base that cannot be read fails the test; a
// missing log has no lines.

// The area names of the fastecho.cfg at CfgPath, in file order.
std::vector<std::string> ReadAreaNames(const std::string& CfgPath);
// The tags of the killed-area records of the database at DbPath, and its
// queued notices.
std::vector<std::string> ReadKilledTags(const std::string& DbPath);
tNoticeMap ReadNotices(const std::string& DbPath);

// The level mark ('.', '?', '!') of the first line of the log at LogPath whose
// text is Text, 0 when there is none; and how many lines have that text.
char LogLineLevel(const std::string& LogPath, std::string_view Text);
int LogLineCount(const std::string& LogPath, std::string_view Text);

// Every message of the base Spec, in number order.
std::vector<tMessage> ReadMessages(const std::string& Spec);

}  // namespace torv
