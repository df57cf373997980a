// ZImageIterator: a row cursor over one image, as the codecs walk it. Rows
// are counted from the bottom, as the image stores them.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

class OSTREL_API ZImageIterator {
public:
    // Points at row 0 (the bottom row); a null image leaves no row.
    explicit ZImageIterator(ZImage* image);

    // For 0 <= n < height: makes row n current and returns its start;
    // any other n changes nothing and returns the current row.
    BYTE* SetY(long n);
    long GetY() const { return m_y; }
    BYTE* GetRow() const { return m_row; }
    ZImage* GetImage() const { return m_image; }

private:
    ZImage* m_image;
    long m_y;
    BYTE* m_row;
};
