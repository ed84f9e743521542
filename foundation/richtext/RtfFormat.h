#pragma once

#include <QTextFormat>

// What RTF reading and writing agree on beyond Qt's own text formats.
namespace RtfFormat {

// Block format property with the leaders of the block's tab stops: a QList<int> of
// TabLeader values, one for each tab position. Qt's tab stops have no leaders.
inline constexpr int TabLeadersProperty = QTextFormat::UserProperty + 0x5254;
enum TabLeader { NoLeader, DotLeader, HyphenLeader, UnderlineLeader, ThickLineLeader, EqualsLeader, MiddleDotLeader };

} // namespace RtfFormat
