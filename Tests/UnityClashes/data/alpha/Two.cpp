#include "Two.h"
#include "OtherPrinters.h"
#include "Shared.h"

// A macro used without a semicolon, before the anonymous namespace.
Q_DECLARE_METATYPE(Two::Item)

namespace {

// A qualified type before the name hides nothing.
ILGraphic::Ptr graphicAt(double x, double y)
{
    return ILGraphic::make(x, y);
}

const Decimal kHundred(100);

// The same name as One.cpp's, with other parameters: an overload, no clash.
bool fail(Error *error, const QString &reason, int line)
{
    return false;
}

QString tr(const char *context)
{
    return QString::fromLatin1(context);
}

using Row = QList<int>;

constexpr int kKey = 3;

} // namespace

static int counter(int from)
{
    return from - 1;
}

const int kLimit = 20;

namespace Two {
const QString kDomain = QStringLiteral("Two");
}

const QString Thing::kName = QStringLiteral("thing");

TEST(Thing, Works)
{
    EXPECT_TRUE(true);
}
