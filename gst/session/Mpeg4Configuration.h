// The configuration of an MPEG-4 Part 2 stream as a media framework takes
// it apart from the pictures (GStreamer's codec_data): the headers a key
// picture begins with (visual object sequence, visual object, video object
// layer, user data), up to the group of VOPs or the first VOP.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediahost {

// The length of the configuration `picture` begins with: 0 when it begins
// with none (no visual object sequence, visual object or video object layer
// start code first), or when no GOV or VOP start code follows it.
size_t Mpeg4ConfigurationLength(const uint8_t* picture, size_t length);

}  // namespace mediahost
