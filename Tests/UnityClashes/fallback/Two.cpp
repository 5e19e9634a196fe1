// Returns the value plus two, so 5 gives 7.
int two(int value)
{
    return value + 2;
}
