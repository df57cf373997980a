/*
 * Supplies the base stream's single-byte write as a one-byte Write call.
 */
#include "image/ZImgFile.h"

bool ZImgFile::PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }
