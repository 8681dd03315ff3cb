/*
 * Finds the icon's PNG file and decodes it into RGBA pixels in memory; a caller passes the path
 * from the search to the reader, after checking that it is not empty.
 */
#include "platform/icon.h"

#include <png.h>

#include "platform/files.h"

bool readIconPng(const std::string& path, IconImage& icon, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message[0] != '\0' ? image.message : "cannot be read";
        png_image_free(&image);
        return false;
    }
    // Only the header has been read so far, so this bounds the buffer allocated below.
    if (image.width == 0 || image.height == 0 || image.width > MAX_ICON_SIDE ||
        image.height > MAX_ICON_SIDE) {
        error = std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is not an icon size (1 to " + std::to_string(MAX_ICON_SIDE) + " a side)";
        png_image_free(&image);
        return false;
    }
    // libpng converts whatever the file holds to four bytes a pixel: 32x32 takes 4096 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    // Set only after a full decode, so a failure leaves the caller's icon unchanged.
    icon.width = int(image.width);
    icon.height = int(image.height);
    icon.rgba = std::move(rgba);
    return true;
}

std::string findIconFile() {
    std::string path = findDataFile("icon.png");
    if (!path.empty()) {
        return path;
    }
    // Unlike the lookup above, this one needs the exact spelling where file names are
    // case-sensitive.
    path = contentDirectory() + "/icon.png";
    return isRegularFile(path) ? path : "";
}
