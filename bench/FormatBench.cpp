// tessaro-format-bench: decodes and encodes one image file in its own format,
// either with its library alone (the least any converter must do) or through
// Tessaro's format layer as the image job uses it, so that bench/
// format-compare.sh can time the two and measure their memory. It also makes
// the test files: a 24-bit BMP converted to TIFF, PNG or JPEG of a chosen kind.
//
//   tessaro-format-bench convert IN.bmp OUT KIND   (KIND: see Kinds below)
//   tessaro-format-bench library IN OUT
//   tessaro-format-bench layer IN OUT
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "bmp/BmpReader.h"
#include "formats/ImageReader.h"
#include "formats/ImageWriter.h"

namespace {

using namespace formats;

// Prints the reason and returns the status 1, so that callers can write "return Fail(...)" and
// main hands it on as the exit status.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "tessaro-format-bench: %s\n", why.c_str());
    return 1;
}

// ----- making the test files -------------------------------------------

struct Kind {
    const char* name;
    FileFormat format;
    int bits;
    // A libtiff COMPRESSION_ code; the PNG and JPEG kinds leave it, the predictor and the tile
    // size at 0.
    std::uint16_t compression;
    // The TIFF predictor: 1 stores samples as they are, 2 stores differences between horizontal
    // neighbours.
    std::uint16_t predictor;
    std::uint32_t tile;  // 0 for strips
};

constexpr Kind Kinds[] = {
    {"tiff-none-8", FileFormat::Tiff, 8, COMPRESSION_NONE, 1, 0},
    {"tiff-lzw-8", FileFormat::Tiff, 8, COMPRESSION_LZW, 2, 0},
    {"tiff-deflate-16", FileFormat::Tiff, 16, COMPRESSION_ADOBE_DEFLATE, 2, 0},
    {"tiff-tiled-lzw-8", FileFormat::Tiff, 8, COMPRESSION_LZW, 2, 256},
    {"png-8", FileFormat::Png, 8, 0, 0, 0},
    {"png-16", FileFormat::Png, 16, 0, 0, 0},
    {"jpeg", FileFormat::Jpeg, 8, 0, 0, 0},
};

// Holds the whole BMP in memory, because its rows may run bottom-up while the writer takes them
// from the top; each row is then turned, reordered and, for 16 bits, widened.
int Convert(const char* in, const char* out, const std::string& kindName)
{
    const Kind* kind = nullptr;
    for (const Kind& k : Kinds)
        if (kindName == k.name)
            kind = &k;
    if (!kind)
        return Fail("unknown kind " + kindName);
    BmpReader reader;
    if (reader.Open(in) != BmpError::None || reader.BitCount() != 24)
        return Fail(std::string("cannot read ") + in + " as a 24-bit BMP");
    const std::int32_t width = reader.Width(), height = reader.Height();
    const std::uint32_t w = static_cast<std::uint32_t>(width);
    // A negative height only marks top-down rows, so the count is its absolute value: -100 gives
    // 100 rows.
    const std::uint32_t h = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // Widening w first makes the product a size_t: on a 64-bit system 40000 x 40000 pixels need
    // 4.8 billion bytes, more than 32 bits can count.
    std::vector<std::uint8_t> bgr(std::size_t{w} * 3 * h);
    if (reader.ReadRows(bgr.data(), static_cast<int>(h)) != BmpError::None)
        return Fail("cannot read the rows");
    reader.Close();

    ImageInfo info;
    // Only the description says PNG for the jpeg kind; the format really written is the
    // kind->format passed to CreateImageWriter.
    info.format = kind->format == FileFormat::Tiff ? FileFormat::Tiff : FileFormat::Png;
    info.width = w;
    info.height = h;
    info.channels = 3;
    info.bitsPerSample = kind->bits;
    info.resolution = {600, 600, ResolutionUnit::Inch};
    info.tiff.compression = kind->compression;
    info.tiff.predictor = kind->predictor;
    info.tiff.tileWidth = info.tiff.tileHeight = kind->tile;
    const int fd = open(out, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto created = CreateImageWriter(kind->format, fd, out, info);
    if (!created.writer)
        return Fail(created.error.message);
    std::vector<std::uint8_t> row(info.RowBytes());
    for (std::uint32_t y = 0; y < h; ++y) {
        // BMP rows run bottom-up unless the height is negative.
        const std::uint8_t* from = bgr.data() + std::size_t{height < 0 ? y : h - 1 - y} * w * 3;
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // BMP pixels are stored blue, green, red, so index 2 - c swaps them to RGB: c = 0
                // reads byte 2, the red one.
                const std::uint8_t v = from[3 * x + 2 - c];
                if (kind->bits == 8) {
                    row[3 * x + c] = v;
                } else {
                    // A scanner's low bits: the 8-bit value spread, plus detail below it.
                    const std::uint16_t s = static_cast<std::uint16_t>(v * 257 + (x * 7 + y * 13 + c) % 251 - 125);
                    // The row is a byte buffer, so the sample is copied in rather than stored
                    // through a cast pointer; it keeps the machine's byte order.
                    std::memcpy(&row[2 * (3 * x + c)], &s, 2);
                }
            }
        if (!created.writer->WriteRows(row.data(), 1))
            return Fail(created.writer->Error().message);
    }
    if (!created.writer->Finish())
        return Fail(created.writer->Error().message);
    close(fd);
    return 0;
}

// ----- the library alone -----------------------------------------------

int TiffAlone(const char* in, const char* out)
{
    // The "m" turns off libtiff's memory mapping, so the input is read into buffers and not mapped
    // into the process, which matters when memory is compared.
    TIFF* src = TIFFOpen(in, "rm");
    TIFF* dst = TIFFOpen(out, "w");
    if (!src || !dst)
        return Fail("cannot open the TIFF files");
    std::uint32_t w = 0, h = 0;
    // TIFFGetField leaves its variable alone when a tag is absent, so these starting values serve
    // as defaults: 1 means no compression and no predictor.
    std::uint16_t spp = 0, bps = 0, compression = 1, predictor = 1, photometric = 0;
    TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(src, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(src, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(src, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(src, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(src, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFSetField(dst, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(dst, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(dst, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(dst, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(dst, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(dst, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(dst, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // This must follow the compression tag: libtiff knows the predictor tag only once a codec that
    // uses it has been set.
    if (compression != COMPRESSION_NONE && predictor)
        TIFFSetField(dst, TIFFTAG_PREDICTOR, predictor);
    if (TIFFIsTiled(src)) {
        // Tile for tile: no rows are put together at all.
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(src, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(src, TIFFTAG_TILELENGTH, &th);
        TIFFSetField(dst, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(dst, TIFFTAG_TILELENGTH, th);
        // One buffer serves every tile, since TIFF stores edge tiles at full size, padded. At
        // width 600 and tile width 256 the loop visits x = 0, 256 and 512.
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(src)));
        for (std::uint32_t y = 0; y < h; y += th)
            for (std::uint32_t x = 0; x < w; x += tw)
                if (TIFFReadTile(src, tile.data(), x, y, 0, 0) < 0 || TIFFWriteTile(dst, tile.data(), x, y, 0, 0) < 0)
                    return Fail("tile");
    } else {
        std::uint32_t rows = 0;
        // Copying the strip height gives the output the same strip layout, so both files compress
        // in equal units.
        TIFFGetField(src, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFSetField(dst, TIFFTAG_ROWSPERSTRIP, rows);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(src)));
        for (std::uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(src, line.data(), y, 0) < 0 || TIFFWriteScanline(dst, line.data(), y, 0) < 0)
                return Fail("scanline");
    }
    TIFFClose(src);
    // Closing the output also flushes its last data and writes the directory, without which the
    // file could not be read.
    TIFFClose(dst);
    return 0;
}

int PngAlone(const char* in, const char* out)
{
    FILE* fin = std::fopen(in, "rb");
    FILE* fout = std::fopen(out, "wb");
    png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop ri = png_create_info_struct(r);
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop wi = png_create_info_struct(w);
    // libpng reports errors by jumping back here, which makes the matching setjmp return non-zero;
    // that is why the calls below have no checks of their own.
    if (setjmp(png_jmpbuf(r)) || setjmp(png_jmpbuf(w)))
        return Fail("libpng");
    png_init_io(r, fin);
    png_init_io(w, fout);
    png_read_info(r, ri);
    png_uint_32 width, height;
    int depth, type, interlace, compression, filter;
    png_get_IHDR(r, ri, &width, &height, &depth, &type, &interlace, &compression, &filter);
    // Size, depth and colour type are carried over, but the output is written without interlacing.
    png_set_IHDR(w, wi, width, height, depth, type, PNG_INTERLACE_NONE, compression, filter);
    png_write_info(w, wi);
    // No transformations are set on either side, so a row has the same bytes for reader and
    // writer, and 16-bit samples pass through unswapped.
    std::vector<std::uint8_t> row(png_get_rowbytes(r, ri));
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(r, row.data(), nullptr);
        png_write_row(w, row.data());
    }
    png_read_end(r, nullptr);
    png_write_end(w, nullptr);
    png_destroy_read_struct(&r, &ri, nullptr);
    png_destroy_write_struct(&w, &wi);
    std::fclose(fin);
    std::fclose(fout);
    return 0;
}

int JpegAlone(const char* in, const char* out)
{
    jpeg_decompress_struct d{};
    jpeg_compress_struct c{};
    // The standard error manager prints its message and exits the process on a fatal error, so no
    // call below needs checking. It must be in place before the create calls, which can already
    // report errors.
    jpeg_error_mgr de{}, ce{};
    d.err = jpeg_std_error(&de);
    c.err = jpeg_std_error(&ce);
    FILE* fin = std::fopen(in, "rb");
    FILE* fout = std::fopen(out, "wb");
    jpeg_create_decompress(&d);
    jpeg_create_compress(&c);
    jpeg_stdio_src(&d, fin);
    jpeg_stdio_dest(&c, fout);
    jpeg_read_header(&d, TRUE);
    // Set after the header is read, which resets the decoding parameters, and before decompression
    // starts, which fixes them.
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    // The output_ fields are final only once decompression has started.
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = d.output_components;
    c.in_color_space = d.out_color_space;
    // Needs in_color_space to be set, and resets quality and sampling, so both are chosen after
    // it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // Factors of 1 keep chroma at full resolution; the defaults would halve it in both directions
    // for YCbCr.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t{d.output_width} * d.output_components);
    JSAMPROW p = row.data();
    // jpeg_read_scanlines advances output_scanline itself, which ends the loop.
    while (d.output_scanline < d.output_height) {
        jpeg_read_scanlines(&d, &p, 1);
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_finish_compress(&c);
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&c);
    std::fclose(fin);
    std::fclose(fout);
    return 0;
}

// ----- through the format layer ----------------------------------------

int Layer(const char* in, const char* out)
{
    auto opened = OpenImageReader(in);
    if (!opened.reader)
        return Fail(opened.error.message);
    ImageReader& reader = *opened.reader;
    const int fd = open(out, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    WriteOptions options;
    // Passes on the reader's own figure for row bytes, the one option set here; the others keep
    // their defaults.
    options.totalRowBytes = reader.TotalRowBytes();
    auto created = CreateImageWriter(reader.Info().format, fd, out, reader.Info(), options);
    if (!created.writer)
        return Fail(created.error.message);
    // The job's strips: 64 rows at a time.
    constexpr std::uint32_t Strip = 64;
    std::vector<std::uint8_t> rows(reader.Info().RowBytes() * Strip);
    while (reader.RowsLeft() > 0) {
        // The last strip may be short: 100 rows are handled as 64 and then 36.
        const std::uint32_t n = std::min(Strip, reader.RowsLeft());
        if (!reader.ReadRows(rows.data(), n))
            return Fail(reader.Error().message);
        if (!created.writer->WriteRows(rows.data(), n))
            return Fail(created.writer->Error().message);
    }
    // Must come after the last row and before the descriptor is closed; its failure counts like a
    // failed write.
    if (!created.writer->Finish())
        return Fail(created.writer->Error().message);
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program's name, so convert with its three operands makes 5, and the other
    // modes with two make 4.
    if (mode == "convert" && argc == 5)
        return Convert(argv[2], argv[3], argv[4]);
    if ((mode == "library" || mode == "layer") && argc == 4) {
        if (mode == "layer")
            return Layer(argv[2], argv[3]);
        // Only the library mode needs the format here, to pick the function; the layer finds it
        // out by itself.
        const Detection detected = DetectFileFormat(argv[2]);
        if (detected.format == FileFormat::Tiff)
            return TiffAlone(argv[2], argv[3]);
        if (detected.format == FileFormat::Png)
            return PngAlone(argv[2], argv[3]);
        if (detected.format == FileFormat::Jpeg)
            return JpegAlone(argv[2], argv[3]);
        return Fail(std::string(argv[2]) + ": not a TIFF, PNG or JPEG file");
    }
    std::fprintf(stderr, "Usage: tessaro-format-bench convert IN.bmp OUT KIND\n"
                         "       tessaro-format-bench library|layer IN OUT\n"
                         "KIND: tiff-none-8 tiff-lzw-8 tiff-deflate-16 tiff-tiled-lzw-8 png-8 png-16 jpeg\n");
    // Wrong usage ends with 2 and a failed job with 1, so a calling script can tell them apart.
    return 2;
}
