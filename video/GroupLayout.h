// GroupLayout: what a camera group's stream looks like on the wire, chosen
// by the channel of the group and handed to the RTSP client and the JPEG
// picture assembler.
//
// Group 1 cameras (and every standard sender) address the stream as
// ".../object.sdp" and lay RTP/JPEG out as RFC 2435 does. Group 2 cameras
// address the bare root "/", send one more header line in each RTSP answer
// and lay RTP/JPEG out in a form of their own.
#pragma once

namespace korvel {

enum class GroupLayout { Group1, Group2 };

}  // namespace korvel
