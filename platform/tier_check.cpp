// The program of a tier's link check (platform/CMakeLists.txt): the tier is
// linked whole around it, so a call into a tier it does not declare is an
// undefined reference here. It is built, never run.
int main() { return 0; }
