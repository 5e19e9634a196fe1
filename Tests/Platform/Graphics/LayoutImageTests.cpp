/*
 * Tests LayoutImage, which reads bitmap, PDF and EPS data into one image type. The type has a
 * kind, a size in points, a preferred encoding for storage and a way to draw itself. Test data is
 * made in memory: red squares encoded by QImage, a one-page PDF from PdfWriter, and EPS text, once
 * behind a hand-built binary header. A bitmap's point size follows from its density.
 * PointDevice::kDotsPerMeter is the 72-dpi density, so a 100-pixel square at twice that density is
 * 50 points wide.
 */
#include "Platform/Graphics/LayoutImage.h"
#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Text/PointDevice.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Encodes the image into a byte array with Qt's image writer for the named format.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// The density is set on both axes because the point size is derived from it.
QImage redSquare(int side, int dotsPerMeter)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

} // namespace

TEST(LayoutImage, Bitmaps_HaveTheirSizeInPoints)
{
    struct Case {
        const char *name;
        QByteArray data;
        QSizeF size;
    };
    const Case cases[] = {
        {"PNG at 72 dpi", encoded(redSquare(100, PointDevice::kDotsPerMeter), "PNG"), QSizeF(100, 100)},
        {"PNG at 144 dpi", encoded(redSquare(100, 2 * PointDevice::kDotsPerMeter), "PNG"), QSizeF(50, 50)},
        {"JPEG", encoded(redSquare(40, PointDevice::kDotsPerMeter), "JPEG"), QSizeF(40, 40)},
        {"TIFF", encoded(redSquare(30, PointDevice::kDotsPerMeter), "TIFF"), QSizeF(30, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        const LayoutImage image = LayoutImage::fromData(c.data, &error);
        ASSERT_FALSE(image.isNull()) << error.toString().toStdString();
        EXPECT_EQ(image.kind(), LayoutImage::Kind::Bitmap);
        EXPECT_NEAR(image.size().width(), c.size.width(), 0.1);
        EXPECT_NEAR(image.size().height(), c.size.height(), 0.1);
        QString type;
        // Every bitmap, whatever its input format, is stored as TIFF, and that data must read back
        // as an image.
        const QByteArray best = image.dataWithBestRepresentation(&type);
        EXPECT_EQ(type, QStringLiteral("tiffImage"));
        EXPECT_FALSE(LayoutImage::fromData(best, nullptr).isNull());
    }
}

TEST(LayoutImage, Pdf_HasItsPageSizeDrawsAndReadsBack)
{
    PdfWriter writer;
    // A 200 by 100 page with its left half filled black, so after drawing, pixel (50,50) is black
    // and (150,50) is white.
    writer.beginPage(QSizeF(200, 100))->fillRect(QRectF(0, 0, 100, 100), Qt::black);
    const QByteArray pdf = writer.finish(nullptr);
    Error error;
    const LayoutImage image = LayoutImage::fromData(pdf, &error);
    ASSERT_FALSE(image.isNull()) << error.toString().toStdString();
    EXPECT_EQ(image.kind(), LayoutImage::Kind::Pdf);
    EXPECT_EQ(image.size(), QSizeF(200, 100));

    QString type;
    const QByteArray best = image.dataWithBestRepresentation(&type);
    EXPECT_EQ(type, QStringLiteral("pdfImage"));
    // The stored form must not be larger than the PDF as written.
    EXPECT_LE(best.size(), pdf.size());
    EXPECT_EQ(LayoutImage::fromData(best, nullptr).size(), QSizeF(200, 100));

    // The page is drawn into a canvas of the same 200 by 100 size, so the black half ends at x =
    // 100.
    QImage canvas = PointDevice::makeImage(QSize(200, 100));
    QPainter painter(&canvas);
    image.draw(painter, QRectF(0, 0, 200, 100));
    painter.end();
    EXPECT_EQ(qGray(canvas.pixel(50, 50)), 0);
    EXPECT_EQ(qGray(canvas.pixel(150, 50)), 255);
}

TEST(LayoutImage, Eps_KeepsItsBytesAndBoundingBoxAndDrawsAFramedPlaceholder)
{
    // BoundingBox 10 20 130 80 gives 120 by 60 points (130 − 10, 80 − 20), and the
    // HiResBoundingBox gives the same (130.5 − 10.5, 80 − 20).
    const QByteArray eps("%!PS-Adobe-3.0 EPSF-3.0\n%%Title: logo.eps\n%%BoundingBox: 10 20 130 80\n"
                         "%%HiResBoundingBox: 10.5 20 130.5 80\n%%EndComments\n0 0 moveto 100 0 lineto stroke\n%%EOF\n");
    Error error;
    const LayoutImage image = LayoutImage::fromData(eps, &error);
    ASSERT_FALSE(image.isNull()) << error.toString().toStdString();
    EXPECT_EQ(image.kind(), LayoutImage::Kind::Eps);
    EXPECT_EQ(image.size(), QSizeF(120, 60));
    EXPECT_EQ(image.title(), QStringLiteral("logo.eps"));
    QString type;
    // The EPS bytes are kept as they came, not converted.
    EXPECT_EQ(image.dataWithBestRepresentation(&type), eps);
    EXPECT_EQ(type, QStringLiteral("epsImage"));

    QImage canvas = PointDevice::makeImage(QSize(120, 60));
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    image.draw(painter, QRectF(0, 0, 120, 60));
    painter.end();
    // The corner pixel lies on the frame around the placeholder.
    EXPECT_NE(canvas.pixel(0, 0), QColor(Qt::white).rgb()); // the frame
    // (30,15) lies on the diagonal from (0,0) to (120,60), where the cross runs.
    EXPECT_NE(canvas.pixel(30, 15), QColor(Qt::white).rgb()); // the cross
    // toImage renders at the requested pixel size.
    EXPECT_EQ(image.toImage(QSize(40, 20)).size(), QSize(40, 20));

    // A DOS EPS binary: a 30-byte header pointing at the PostScript, the title falling back.
    const QByteArray postScript("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 40\n%%EndComments\n");
    QByteArray binary("\xC5\xD0\xD3\xC6", 4);
    // Appends a 32-bit value in little-endian order, lowest byte first.
    const auto little = [&binary](quint32 value) {
        for (int i = 0; i < 4; ++i)
            binary.append(char(value >> (8 * i) & 0xFF));
    };
    // The header's first four bytes are followed by the PostScript's offset, 30, and its length.
    // That is 12 bytes, padded with 18 zeros so the PostScript starts at exactly that offset.
    little(30);
    little(quint32(postScript.size()));
    binary.append(QByteArray(30 - binary.size(), '\0'));
    binary.append(postScript);
    const LayoutImage dosEps = LayoutImage::fromData(binary, nullptr);
    // The size comes from the embedded BoundingBox 0 0 50 40. With no %%Title, the title falls
    // back to a fixed text.
    EXPECT_EQ(dosEps.size(), QSizeF(50, 40));
    EXPECT_EQ(dosEps.title(), QStringLiteral("EPS image"));
}

TEST(LayoutImage, UnreadableData_IsAnError)
{
    // Empty data, plain text, a PDF header with no body, a PNG cut to 30 bytes, an EPS with a
    // zero-size bounding box, and an EPS with no bounding box at all.
    for (const QByteArray &data : {QByteArray(), QByteArray("not an image"), QByteArray("%PDF-1.4 broken"),
                                   encoded(redSquare(10, 0), "PNG").left(30),
                                   QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n"),
                                   QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n")}) {
        Error error;
        EXPECT_TRUE(LayoutImage::fromData(data, &error).isNull());
        // Every kind of failure reports the same error code.
        EXPECT_EQ(error.code(), LayoutImage::kErrorCodeUnreadable);
    }
}
