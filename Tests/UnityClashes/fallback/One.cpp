/*
 * Doubles a value with a helper kept local to this file.
 */
namespace {

int twice(int value)
{
    return 2 * value;
}

} // namespace

int one(int value)
{
    return twice(value);
}
