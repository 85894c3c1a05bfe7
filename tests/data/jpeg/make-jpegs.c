/* Makes the JPEG files of this folder with libjpeg-turbo: baseline, grey,
 * progressive 4:2:0, restart markers, arithmetic coding and CMYK.
 *   cc make-jpegs.c -ljpeg -o make-jpegs && ./make-jpegs */
#include <stdio.h>
#include <string.h>
#include <jpeglib.h>
/* Calls libjpeg in the order it demands: error manager, create, destination, defaults, changed
   settings, start, markers, rows, finish. A non-zero sub keeps the library's default chroma
   subsampling. w * comps must stay within the row buffer's 256 samples. */
static void make(const char* path, int w, int h, int comps, J_COLOR_SPACE cs, int progressive, int restart, int arith, int sub, int markers) {
  struct jpeg_compress_struct c; struct jpeg_error_mgr e; c.err = jpeg_std_error(&e); jpeg_create_compress(&c);
  FILE* f = fopen(path, "wb"); jpeg_stdio_dest(&c, f);
  /* The input colour space has to be set first, since jpeg_set_defaults derives the file's colour
     space and sampling factors from it. The settings changed below must follow, or the defaults
     would overwrite them. */
  c.image_width = w; c.image_height = h; c.input_components = comps; c.in_color_space = cs; jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  if (!sub && comps >= 3) for (int i = 0; i < c.num_components; i++) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  /* The interval counts MCUs: at 1, a 48 x 16 picture without subsampling has 6 x 2 = 12 of them,
     so 11 restart markers. */
  c.restart_interval = restart; c.arith_code = arith;
  c.density_unit = 1; c.X_density = 300; c.Y_density = 300;
  jpeg_start_compress(&c, TRUE);
  /* libjpeg takes extra markers only after jpeg_start_compress and before the first scanline. */
  if (markers) {
    static const char exif[] = "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0";
    jpeg_write_marker(&c, JPEG_APP0 + 1, (const JOCTET*)exif, sizeof exif - 1);
    static const char xmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    jpeg_write_marker(&c, JPEG_APP0 + 1, (const JOCTET*)xmp, sizeof xmp - 1);
    static const char ps[] = "Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x0a\x1c\x02\x05\0\x05Title\0";
    jpeg_write_marker(&c, JPEG_APP0 + 13, (const JOCTET*)ps, sizeof ps - 1);
    /* The profile opens with its own size, big-endian: 1 x 256 + 44 = 300. */
    JOCTET icc[300]; memset(icc, 0, sizeof icc); icc[2] = 1; icc[3] = 44; memcpy(icc + 36, "acsp", 4); memcpy(icc + 16, "RGB ", 4);
    jpeg_write_icc_profile(&c, icc, sizeof icc);
  }
  JSAMPLE row[64 * 4];
  /* x counts samples, not pixels, and the cast keeps the low eight bits: x = 10, y = 3 gives 109 ^
     30 = 115. */
  for (int y = 0; y < h; y++) { for (int x = 0; x < w * comps; x++) row[x] = (JSAMPLE)((x * 7 + y * 13) ^ (x * y)); JSAMPROW r = row; jpeg_write_scanlines(&c, &r, 1); }
  jpeg_finish_compress(&c); jpeg_destroy_compress(&c); fclose(f);
}
int main(void) {
  make("baseline-rgb-meta.jpg", 33, 17, 3, JCS_RGB, 0, 0, 0, 0, 1);
  make("grey.jpg", 24, 9, 1, JCS_GRAYSCALE, 0, 0, 0, 0, 0);
  make("progressive-420.jpg", 40, 24, 3, JCS_RGB, 1, 0, 0, 1, 0);
  make("restart-markers.jpg", 48, 16, 3, JCS_RGB, 0, 1, 0, 0, 0);
  make("arithmetic.jpg", 20, 20, 3, JCS_RGB, 0, 0, 1, 1, 0);
  make("cmyk.jpg", 16, 16, 4, JCS_CMYK, 0, 0, 0, 0, 0);
  return 0;
}
