/*
 * Holds a current row pointer into an image; SetY moves it only to a row inside the image and
 * otherwise returns the old one.
 */
#include "image/ZImageIterator.h"

ZImageIterator::ZImageIterator(ZImage* image) : m_image(image), m_y(0), m_row(nullptr) {
    if (m_image != nullptr) m_row = m_image->GetBits(0);
}

BYTE* ZImageIterator::SetY(long n) {
    if (m_image != nullptr && n >= 0 && n < static_cast<long>(m_image->GetHeight())) {
        m_y = n;
        m_row = m_image->GetBits(static_cast<DWORD>(n));
    }
    return m_row;
}
