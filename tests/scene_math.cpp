#include "scene_math.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace scene {

namespace {
const double pi = std::acos(-1.0);
}

Matrix frustumMatrix(double left, double right, double bottom, double top, double nearVal,
                     double farVal)
{
    Matrix m{};
    m[0] = 2 * nearVal / (right - left);
    m[5] = 2 * nearVal / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(farVal + nearVal) / (farVal - nearVal);
    m[11] = -1;
    m[14] = -2 * farVal * nearVal / (farVal - nearVal);
    return m;
}

Vec3 turnAboutY(Vec3 v, double degrees)
{
    const double a = degrees * pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

Vec3 modelToEye(Vec3 p, double spinDegrees)
{
    const Vec3 t = turnAboutY(p, spinDegrees);
    return {t.x + camera.x, t.y + camera.y, t.z + camera.z};
}

WindowPoint project(Vec3 model, double spinDegrees, int width, int height)
{
    const Vec3 e = modelToEye(model, spinDegrees);
    // Perspective division by -z, then the frustum's scale to [-1, 1].
    const double ndcX = (nearPlane * e.x / -e.z) / halfWidth;
    const double ndcY = (nearPlane * e.y / -e.z) / halfWidth;
    return {(ndcX + 1.0) / 2.0 * width, (ndcY + 1.0) / 2.0 * height};
}

Vec3 eyeInModel(double spinDegrees)
{
    return turnAboutY({-camera.x, -camera.y, -camera.z}, -spinDegrees);
}

namespace {
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

Vec3 modelPointAtPixel(int px, int py, double spinDegrees, Vec3 onPlane, Vec3 normal, int width,
                       int height)
{
    // The ray through the pixel centre, in eye coordinates, then in model
    // coordinates: from the eye along `dir`.
    const double ndcX = (px + 0.5) / width * 2.0 - 1.0;
    const double ndcY = (py + 0.5) / height * 2.0 - 1.0;
    const Vec3 dir = turnAboutY({ndcX * halfWidth, ndcY * halfWidth, -nearPlane}, -spinDegrees);
    const Vec3 eye = eyeInModel(spinDegrees);
    const Vec3 toPlane = {onPlane.x - eye.x, onPlane.y - eye.y, onPlane.z - eye.z};
    const double t = dot(toPlane, normal) / dot(dir, normal);
    return {eye.x + t * dir.x, eye.y + t * dir.y, eye.z + t * dir.z};
}

Rgb litColour(Rgb diffuse, Vec3 eyeNormal)
{
    const Vec3& n = eyeNormal;
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double k = 1.0 / std::sqrt(3.0);
    const double nDotL = std::max(0.0, (n.x * k + n.y * k + n.z * k) / len);
    const double globalAmbient = 0.2;
    const double ambientReflectance = 1.0;
    auto channel = [&](double d) {
        return std::min(1.0, globalAmbient * ambientReflectance + d * nDotL);
    };
    return {channel(diffuse.r), channel(diffuse.g), channel(diffuse.b)};
}

std::array<int, 3> toBytes(Rgb c)
{
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

std::string describe(const std::array<int, 3>& c)
{
    std::ostringstream s;
    s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return s.str();
}

}  // namespace scene
