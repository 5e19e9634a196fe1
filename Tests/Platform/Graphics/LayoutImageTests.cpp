#include "Platform/Graphics/LayoutImage.h"
#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Text/PointDevice.h"

#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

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
        const QByteArray best = image.dataWithBestRepresentation(&type);
        EXPECT_EQ(type, QStringLiteral("tiffImage"));
        EXPECT_FALSE(LayoutImage::fromData(best, nullptr).isNull());
    }
}

TEST(LayoutImage, Pdf_HasItsPageSizeDrawsAndReadsBack)
{
    PdfWriter writer;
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
    EXPECT_LE(best.size(), pdf.size());
    EXPECT_EQ(LayoutImage::fromData(best, nullptr).size(), QSizeF(200, 100));

    QImage canvas = PointDevice::makeImage(QSize(200, 100));
    QPainter painter(&canvas);
    image.draw(painter, QRectF(0, 0, 200, 100));
    painter.end();
    EXPECT_EQ(qGray(canvas.pixel(50, 50)), 0);
    EXPECT_EQ(qGray(canvas.pixel(150, 50)), 255);
}

TEST(LayoutImage, UnreadableData_IsAnError)
{
    for (const QByteArray &data : {QByteArray(), QByteArray("not an image"), QByteArray("%PDF-1.4 broken"),
                                   encoded(redSquare(10, 0), "PNG").left(30)}) {
        Error error;
        EXPECT_TRUE(LayoutImage::fromData(data, &error).isNull());
        EXPECT_EQ(error.code(), LayoutImage::kErrorCodeUnreadable);
    }
}
