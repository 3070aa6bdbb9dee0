/// Rows that send ICMP echoes, run where the kernel lets them.
#pragma once

namespace tolvane::testing {

/// Whether the current row, which sends ICMP echoes, goes on in this process: it does where an
/// ICMP socket opens here. Otherwise (Debian lets no plain user open one: its
/// net.ipv4.ping_group_range is "1 0") the row has already run again in a user and network
/// namespace of its own, which allows it, and its verdict is this row's; where no such namespace
/// can be made, the row is skipped with one line saying what is missing and how to grant it.
/// Use as the row's first line: `if (!sends_icmp_here()) return;`
bool sends_icmp_here();

}  // namespace tolvane::testing
