// Resources inside a Windows executable image (PE32+ or PE32): the resource directory of the
// image's data directory entry 2, a tree of type, name and language levels whose leaves point at
// the data by relative virtual address, as FindResource on Windows reads it.
//
// Writing puts every resource into a new section ".rsrc" at the end of the image and points the
// data directory at it. An earlier resource section that ends the file is cut off first, so
// attaching again replaces it; one elsewhere in the image stays as unused bytes. The data files
// are streamed in chunks; the image is replaced through a temporary file beside it. A signature
// (the certificate table at the end of a signed image) would not match the new image: it is
// removed with its data directory entry, and the optional header's checksum is computed anew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/resource_section.h"

namespace win::res::pe {

// True when the open file starts with a DOS header that leads to a PE signature.
bool IsImage(int fd, std::uint64_t fileSize);

// The resources of an image; dataOffset is a file offset. Nothing when the image's headers or
// its resource tree are damaged (offsets outside their section, loops, more than three levels).
std::optional<std::vector<ResourceEntry>> ReadImageResources(int fd, std::uint64_t fileSize);

// Replaces the image's resources with the given ones (resources null: removes them). False
// with a message, the image unchanged, when it cannot be read or written, is damaged, or has
// no room in its headers for one more section.
bool RewriteImageResources(const std::string& image, const std::vector<NewResource>* resources, std::string* error);

}  // namespace win::res::pe
