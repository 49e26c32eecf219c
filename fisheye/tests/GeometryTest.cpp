// Angle tables, the lens geometry and the fixed-point roots and division.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "fisheye/FixedPoint.h"
#include "fisheye/Geometry.h"
#include "fisheye/Tables.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;

// Checks the lens mathematics from the bottom up: the integer tables, the interpolated lookups on
// them, the conversions between picture points, sphere angles, wall angles and the pan/tilt plane,
// and the integer root and division. Table indices step by 1/16 degree while the angles passed to
// the functions count 1/1024 degree, so 92160 is 90 degrees and 368640 a full turn. Expected
// values are literals, Python's results, a conversion taken there and back, or the inequality that
// defines a root.
TEST(FisheyeTables, KnownEntries)
{
    EXPECT_EQ(M_COS[0], 16384);
    EXPECT_EQ(M_COS[1], 16383);
    EXPECT_EQ(M_SIN[1], 17);
    EXPECT_EQ(M_SIN[1440], 16384);
    EXPECT_EQ(M_COS[2880], -16384);
    EXPECT_EQ(M_COS[960], 8192);  // cos 60 degrees is exactly one half
    // The tangent table is offset: index 1424 is 0 degrees, so index 0 is -1424 / 16 = -89
    // degrees, one degree short of the pole.
    EXPECT_EQ(M_TAN[1424], 0);
    EXPECT_EQ(M_TAN[0], -938638);
    EXPECT_EQ(M_TAN[1424 + 720], 16384);  // tan 45 degrees
    // The argument runs from -1 at index 0 to 1 at index 2048, and half a turn is scaled to 16384;
    // acos(0) at index 1024 is therefore 8192.
    EXPECT_EQ(M_ACOS[1], 16153);
    EXPECT_EQ(M_ACOS[0], 16384);
    EXPECT_EQ(M_ACOS[1024], 8192);
    EXPECT_EQ(M_ACOS[2048], 0);
}

TEST(FisheyeTables, EveryEntryMatchesPython)
{
    // Python's own trigonometry in double precision, truncated toward zero;
    // exact whole numbers (cos 60, tan 45, ...) are recognised as such.
    const std::string script =
        "import math\n"
        "def t(v):\n"
        "    n = round(v)\n"
        "    return n if abs(v - n) < 1e-6 else math.trunc(v)\n"
        "d = lambda i: math.radians(i / 16)\n"
        "print(' '.join(str(t(16384 * math.cos(d(i)))) for i in range(5761)))\n"
        "print(' '.join(str(t(16384 * math.sin(d(i)))) for i in range(5761)))\n"
        "print(' '.join(str(t(16384 * math.tan(d(i - 1424)))) for i in range(2849)))\n"
        "print(' '.join(str(t(16384 * math.acos((i - 1024) / 1024) / math.pi)) for i in range(2049)))\n";
    talvo::test::TempDir dir("fisheye-tables");
    ASSERT_TRUE(talvo::test::writeFile(dir.file("tables.py"), script));
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + dir.file("tables.py"));
    ASSERT_EQ(r.status, 0) << r.output;
    // One stream is read through all four tables, so the compare calls must keep the script's
    // print order, and each range() there must match its table's size; one number too many would
    // shift every table after it.
    std::istringstream in(r.output);
    auto compare = [&in](const auto& table, const char* name) {
        int mismatches = 0;
        for (size_t i = 0; i < table.size(); ++i) {
            // Output that breaks off early leaves v at 0, which shows up as a mismatch wherever
            // the table entry is not zero.
            long v = 0;
            in >> v;
            // Only the first five differences are printed, but the count goes on for the final
            // check.
            if (v != table[i] && mismatches++ < 5) ADD_FAILURE() << name << "[" << i << "] = " << table[i] << ", python " << v;
        }
        EXPECT_EQ(mismatches, 0) << name;
    };
    compare(M_COS, "M_COS");
    compare(M_SIN, "M_SIN");
    compare(M_TAN, "M_TAN");
    compare(M_ACOS, "M_ACOS");
}

// One table step is 64 angle units, so angle 96 is entry 1 with remainder 32 and gives 1664 >> 6 =
// 26. The full turn, 368640 / 64 = 5760, has no upper neighbour to interpolate with.
TEST(FisheyeTables, InterpolatedLookup)
{
    EXPECT_EQ(cosOf(0), 16384);
    EXPECT_EQ(sinOf(92160), 16384);
    // Halfway between entries 1 and 2: (17 * 32 + 35 * 32) >> 6.
    EXPECT_EQ(sinOf(64 + 32), (M_SIN[1] * 32 + M_SIN[2] * 32) >> 6);
    // The last angle reads the last entry alone.
    EXPECT_EQ(cosOf(368640), M_COS[5760]);
    EXPECT_EQ(sinOf(368640), M_SIN[5760]);
}

// Theta grows with the distance from the centre and reaches 92160 at the rim. Picture y points
// down, so azimuth a quarter turn lies at the bottom. With a null centre the circle's centre is
// (R, R).
TEST(FisheyeGeometry, ToSphereCoordinateEdges)
{
    const int32_t R = 540;
    struct Case {
        int32_t x, y, theta, phi;
    };
    const Case cases[] = {
        {R, R, 0, 368640},           // the centre: azimuth 0 comes out as 368640
        {2 * R, R, 92160, 368640},   // right rim
        {R, 2 * R, 92160, 92160},    // bottom rim
        {0, R, 92160, 184320},       // left rim
        {R, 0, 92160, 276480},       // top rim
    };
    for (const Case& c : cases) {
        SphereCoordinate s = ToSphereCoordinate(c.x, c.y, nullptr, R);
        EXPECT_EQ(s.theta, c.theta) << c.x << "," << c.y;
        EXPECT_NEAR(s.phi, c.phi, 1) << c.x << "," << c.y;
    }
    // The loop allows an error of 1 in phi; an azimuth of zero must come out as exactly the full
    // turn.
    EXPECT_EQ(ToSphereCoordinate(R, R, nullptr, R).phi, 368640);
    EXPECT_EQ(ToSphereCoordinate(2 * R, R, nullptr, R).phi, 368640);
}

TEST(FisheyeGeometry, ToFisheyeCoordinateClampsAndLandsOnTheRim)
{
    const int32_t R = 540;
    // Both angles are out of range on purpose. The clamp is written back into s, to 92160 and 0,
    // and the point is then the right rim, x = 2 * 540 = 1080.
    SphereCoordinate s{100000, -5};
    FISHEYE_Point2D p = ToFisheyeCoordinate(&s, nullptr, R);
    EXPECT_EQ(s.theta, 92160);
    EXPECT_EQ(s.phi, 0);
    EXPECT_NEAR(p.x, 2 * R, 1);
    EXPECT_EQ(p.y, R);
    // A round trip through the sphere returns the point within a pixel.
    for (int32_t x = 100; x < 2 * R; x += 97) {
        for (int32_t y = 100; y < 2 * R; y += 89) {
            // Points outside the circle lie beyond 90 degrees, where the clamp to the rim would
            // spoil the round trip; (100, 100) is one of them.
            if ((x - R) * (x - R) + (y - R) * (y - R) > R * R) continue;
            SphereCoordinate t = ToSphereCoordinate(x, y, nullptr, R);
            FISHEYE_Point2D q = ToFisheyeCoordinate(&t, nullptr, R);
            EXPECT_NEAR(q.x, x, 1);
            EXPECT_NEAR(q.y, y, 1);
        }
    }
}

TEST(FisheyeGeometry, SpherePoints)
{
    point p{};
    SphereCoordinate rim{92160, 0};
    Sphere2Point(&rim, 0, &p);
    EXPECT_NEAR(p.x, kQ23One, 64);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    // On the axis the sine of theta is 0, so the azimuth must not matter.
    for (int32_t phi : {0, 1000, 200000}) {
        SphereCoordinate axis{0, phi};
        Sphere2Point(&axis, 0, &p);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, kQ23One);
    }
    // The wall point swaps y and z.
    SphereCoordinate w{30000, 70000};
    point a{}, b{};
    Sphere2Point(&w, 0, &a);
    wallSphere2Point(w, 0, &b);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.z);
    EXPECT_EQ(a.z, b.y);
}

TEST(FisheyeGeometry, WallRoundTrip)
{
    // Near the axis the Q14 truncation of the cosine weighs more (1/sin theta):
    // from 12 degrees on the round trip holds within 1/16 degree.
    for (int32_t theta = 12288; theta <= 92160; theta += 8192) {
        // Phi starts at 1024 because an azimuth of 0 comes back as a full turn and would fail the
        // comparison; it is checked on its own below.
        for (int32_t phi = 1024; phi < 368640; phi += 30000) {
            SphereCoordinate s{theta, phi};
            SphereCoordinate back = WallCoordinateToFisheye(ToWallCoordinate(&s));
            EXPECT_NEAR(back.theta, theta, 64) << theta << "," << phi;
            // The azimuth is held to 256 units, a quarter of a degree, against 64 for theta.
            EXPECT_NEAR(back.phi, phi, 256) << theta << "," << phi;
        }
    }
    // An azimuth of 0 returns as 368640.
    SphereCoordinate s{40000, 0};
    EXPECT_NEAR(WallCoordinateToFisheye(ToWallCoordinate(&s)).phi, 368640, 64);
}

TEST(FisheyeGeometry, PanTiltPlane)
{
    // Starting from ones proves that the zeros were really written.
    SphereCoordinate out{1, 1};
    CalcThetaFi(&out, 0, 0);
    EXPECT_EQ(out.theta, 0);
    EXPECT_EQ(out.phi, 0);
    // On the plane the rim lies 1024 from the origin, and an azimuth of a quarter turn points
    // along y.
    SphereCoordinate rim{92160, 92160};
    double x = 0, y = 0;
    CalcPanTilt(&rim, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 1024, 1e-6);
    for (SphereCoordinate s : {SphereCoordinate{30000, 50000}, SphereCoordinate{80000, 300000}}) {
        CalcPanTilt(&s, &x, &y);
        CalcThetaFi(&out, x, y);
        EXPECT_NEAR(out.theta, s.theta, 1);
        EXPECT_NEAR(out.phi, s.phi, 2);
    }
}

TEST(FisheyeFixedPoint, SquareRootEdges)
{
    const std::pair<uint32_t, uint32_t> roots[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {65535u * 65535u, 65535}, {0xffffffffu, 65535},
    };
    for (auto [a, r] : roots) EXPECT_EQ(fixp_sqrt(a), r) << a;
    // This overload takes the high and low halves: 1 and 0 make 2^32, whose root is 65536.
    EXPECT_EQ(sqrt_64(1u, 0u), 65536u);
    const uint64_t big = (1ull << 30) - 1;
    EXPECT_EQ(sqrt_64(big * big), big);
    // One below a perfect square must drop to the next lower root, which a result rounded to
    // nearest would miss.
    EXPECT_EQ(sqrt_64(big * big - 1), big - 1);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Keeping a below 2^60 keeps r + 1 at 2^30 or less, so the squares in the check cannot
        // overflow.
        const uint64_t a = rng() >> 4;  // below 2^60
        const uint64_t r = sqrt_64(a);
        EXPECT_TRUE(r * r <= a && (r + 1) * (r + 1) > a) << a;
        const uint32_t small = static_cast<uint32_t>(rng());
        const uint32_t s = fixp_sqrt(small);
        // The root can be 65535, and 65536 squared no longer fits 32 bits, hence the 64-bit
        // products.
        EXPECT_TRUE(uint64_t{s} * s <= small && uint64_t{s + 1} * (s + 1) > small) << small;
    }
}

// The result is num * 2^14 / den, truncated toward zero: 16384 / 3 gives 5461 and its negative
// -5461, not -5462. A quotient of one saturates at 16383, as does a positive number over zero,
// while 0 over 0 gives 0.
TEST(FisheyeFixedPoint, FractionalDivision)
{
    EXPECT_EQ(my_64div32(1, 14, 3), 5461);
    EXPECT_EQ(my_64div32(-1, 14, 3), -5461);
    EXPECT_EQ(my_64div32(16383, 14, 16384), 16383);
    EXPECT_EQ(my_64div32(1000, 14, 1000), 16383);
    EXPECT_EQ(my_64div32(5, 14, 0), 16383);
    EXPECT_EQ(my_64div32(0, 14, 0), 0);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        // The divisor is at least 1 and the remainder below it, so every quotient stays under one
        // and saturation never interferes with the plain 64-bit division.
        const uint32_t den = (rng() >> 1) + 1;
        const int32_t num = static_cast<int32_t>(rng() % den) * ((i & 1) ? -1 : 1);
        EXPECT_EQ(my_64div32(num, 14, den), static_cast<int32_t>(int64_t{num} * 16384 / int64_t{den})) << num << "/" << den;
    }
}
