// Another target: the same names as alpha's files are no clash here.
namespace {

const QString kKey = QStringLiteral("key");

QString tr(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace
