#include "One.h"
#include "Printers.h"

namespace {

// A qualified type before the name hides nothing.
ILGraphic::Ptr graphicAt(double x, double y)
{
    return ILGraphic::make(x, y);
}

const QString kKey = QStringLiteral("key");

// Initialised in parentheses: a variable, whatever its value.
const Decimal kHundred(1000);

QString tr(const char *text)
{
    return QString::fromLatin1(text);
}

bool fail(Error *error, const QString &reason)
{
    return false;
}

struct Row
{
    int value = 0;
};

} // namespace

static int counter(int start)
{
    return start + 1;
}

const int kLimit = 10;

namespace One {
const QString kDomain = QStringLiteral("One");
}

const QString Thing::kName = QStringLiteral("thing");

TEST(Thing, Works)
{
    EXPECT_TRUE(true);
}
