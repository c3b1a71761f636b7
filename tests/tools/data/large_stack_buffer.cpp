// A function that keeps a 10,000-byte buffer on the stack, as the utility's
// switch-list buffer must not be: compiling it under the utility's stack limit fails.
void fill(char* buffer);

void search() {
    char buffer[10000];
    fill(buffer);
}
