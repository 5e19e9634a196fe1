// Passes the value to undeclared and returns its result unchanged.
int broken(int value)
{
    return undeclared(value);
}
