/* The reference of the start-up benchmark: a plain C program that does nothing. */
int main(void) { return 0; }
