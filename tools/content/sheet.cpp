// tovaly-sheet: lays PNG screenshots out as one contact sheet, in rows of
// COLUMNS at their own size, each with its caption under it and the sheet's
// title on top, so that a whole playthrough can be looked at in one picture.
//
//   tovaly-sheet OUT.png TITLE COLUMNS CAPTION=SHOT.png...
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double MARGIN = 16;
constexpr double TITLE_HEIGHT = 40;
constexpr double CAPTION_HEIGHT = 24;
constexpr int MAX_COLUMNS = 16;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfaceOwner = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using ContextOwner = std::unique_ptr<cairo_t, ContextDeleter>;

struct Shot {
    std::string caption;
    SurfaceOwner picture;
};

// Returns the exit status for wrong arguments, 2, so callers can return it directly. Files that
// cannot be read or written give 1 instead.
int usage() {
    std::fprintf(stderr, "usage: tovaly-sheet OUT.png TITLE COLUMNS CAPTION=SHOT.png...\n");
    return 2;
}

// x and y are the left end of the baseline, not the top of the text. The colour is whatever source
// the context has at that moment.
void drawText(cairo_t* context, double x, double y, double size, const std::string& text) {
    cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(context, size);
    cairo_move_to(context, x, y);
    cairo_show_text(context, text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return usage();
    }
    const std::string output = argv[1];
    const std::string title = argv[2];
    char* end = nullptr;
    const long columns = std::strtol(argv[3], &end, 10);
    // Trailing characters leave end before the terminator, and an empty argument parses as 0,
    // which fails the lower bound.
    if (*end != '\0' || columns < 1 || columns > MAX_COLUMNS) {
        std::fprintf(stderr, "tovaly-sheet: COLUMNS \"%s\" is not a number from 1 to %d\n", argv[3],
                     MAX_COLUMNS);
        return 2;
    }
    std::vector<Shot> shots;
    double cellWidth = 0;
    double cellHeight = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string argument = argv[i];
        // Splits at the first equals sign, so a path may contain others but a caption cannot.
        const size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            return usage();
        }
        const std::string path = argument.substr(equals + 1);
        SurfaceOwner picture(cairo_image_surface_create_from_png(path.c_str()));
        // Cairo reports a failed load through the status of the returned surface, not by a null
        // pointer.
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "tovaly-sheet: %s: %s\n", path.c_str(),
                         cairo_status_to_string(cairo_surface_status(picture.get())));
            return 1;
        }
        // Cells take the greatest width and the greatest height found, which may come from
        // different shots, so each shot fits at its own size.
        cellWidth = std::max(cellWidth, double(cairo_image_surface_get_width(picture.get())));
        cellHeight = std::max(cellHeight, double(cairo_image_surface_get_height(picture.get())));
        shots.push_back({argument.substr(0, equals), std::move(picture)});
    }

    // Rounds up, so a partly filled last row gets its space: 7 shots in 3 columns give (7 + 2) / 3
    // = 3 rows.
    const size_t rows = (shots.size() + size_t(columns) - 1) / size_t(columns);
    // One margin stands at the left and one after each column. Three columns of 640 make 16 + 3 *
    // 656 = 1984 pixels.
    const double width = MARGIN + double(columns) * (cellWidth + MARGIN);
    const double height =
        TITLE_HEIGHT + MARGIN + double(rows) * (cellHeight + CAPTION_HEIGHT + MARGIN);
    SurfaceOwner sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height)));
    ContextOwner context(cairo_create(sheet.get()));
    cairo_set_source_rgb(context.get(), 0.12, 0.12, 0.14);
    cairo_paint(context.get());
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    drawText(context.get(), MARGIN, TITLE_HEIGHT - 10, 22, title);
    for (size_t i = 0; i < shots.size(); ++i) {
        // Fills row by row: with 3 columns, index 4 goes to column 1 of row 1, both counted from
        // 0.
        const double x = MARGIN + double(i % size_t(columns)) * (cellWidth + MARGIN);
        const double y = TITLE_HEIGHT + MARGIN +
                         double(i / size_t(columns)) * (cellHeight + CAPTION_HEIGHT + MARGIN);
        // The picture's origin is placed at the cell's top left corner. Painting changes nothing
        // outside the picture, so smaller shots leave the background visible.
        cairo_set_source_surface(context.get(), shots[i].picture.get(), x, y);
        cairo_paint(context.get());
        // The source is still the shot, so a plain colour has to be set again before the caption
        // is drawn.
        cairo_set_source_rgb(context.get(), 0.85, 0.85, 0.85);
        // Placed by the cell height and not by the shot's own, so the captions of a row line up.
        drawText(context.get(), x, y + cellHeight + CAPTION_HEIGHT - 7, 15, shots[i].caption);
    }
    cairo_surface_flush(sheet.get());
    const cairo_status_t written = cairo_surface_write_to_png(sheet.get(), output.c_str());
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "tovaly-sheet: %s: %s\n", output.c_str(),
                     cairo_status_to_string(written));
        return 1;
    }
    return 0;
}
