// The program a layer's link check links its library into: it runs nothing,
// and only has to link.
int main() { return 0; }
