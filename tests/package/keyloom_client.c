/* A program of a Keyloom user: built against the installed library with
 * "cc keyloom_client.c $(pkg-config --cflags --libs keyloom)" and linked by
 * name, not loaded at run time. Prints the distance (km) and bearing (degrees)
 * from CM87xh to FN30as and the library's version; exits 1 when a result is
 * not the library's documented one. */
#include <keyloom.h>

#include <math.h>
#include <stdio.h>

int main(void) {
    double km = 0;
    double deg = 0;
    const int16_t result = LOC2BEARING("CM87xh", "FN30as", &km, &deg);
    const int16_t version = CWAVDLLVERSION();
    printf("LOC2BEARING %d %.2f km %.2f deg, version %d\n", result, km, deg, version);
    if (result != 0 || fabs(km - 4112.34) > 0.005 || fabs(deg - 69.32) > 0.005 || version != 1)
        return 1;
    /* A refused locator leaves the outputs untouched. */
    km = -1;
    if (LOC2BEARING("CM87xz", "FN30as", &km, &deg) != 1 || km != -1)
        return 1;
    return 0;
}
