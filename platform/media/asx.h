// ASX playlists: the small reader media playback uses, since the decoders have none.
//
// Does: read a playlist's text (UTF-8 when valid, else CP932) within its own bounds and list the
// href of every REF element in order, tags and attributes in any case, with the five XML entities
// decoded; tell a URL from a local name; find an entry's file below the playlist's folder, a name
// read from a file being looked up as every name read from a file is (FindNamedFile in platform/base/path.h).
// Does not: fetch URLs, follow ENTRYREF or nested playlists, or keep titles, durations and the rest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plat {

// The REF hrefs in playlist order, exactly as read (after entity decoding).
std::vector<std::string> AsxReadRefs(const void* data, std::size_t size);

// True for a name with a scheme ("http:", "mms:", "file:"...): two or more letters, digits, "+",
// "-" or "." starting with a letter, then ":". A drive letter ("C:") is not a scheme.
bool AsxIsUrl(const std::string& ref);

}  // namespace plat
