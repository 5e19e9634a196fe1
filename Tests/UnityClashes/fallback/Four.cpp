namespace {

// One.cpp's helper again: a redefinition once both are in one batch.
int twice(int value)
{
    return value + value;
}

} // namespace

int four(int value)
{
    return twice(twice(value));
}
