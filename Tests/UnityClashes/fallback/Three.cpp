// Returns three times the given value, so 4 gives 12.
int three(int value)
{
    return 3 * value;
}
