"""The build step behind pyproject.toml: CMake builds the library and the
extension module for the interpreter that runs this, and the package gets
both, the library beside the module, which finds it through its run path
$ORIGIN.  QET_CMAKE_BUILD_DIR names a CMake build tree to take them from
instead (only the module is brought up to date there); QET_JOBS caps the
parallel jobs."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
LIBRARY = "libQETm2vFile3.so.1"  # the soname the module asks for


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(QETm2vFile3 VERSION ([0-9.]+)", text).group(1)


def run(*args):
    print("+", " ".join(str(a) for a in args), flush=True)
    subprocess.run([str(a) for a in args], check=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = os.environ.get("QET_CMAKE_BUILD_DIR")
        build_dir = Path(tree).resolve() if tree else Path(self.build_temp).resolve() / "cmake"
        if not tree:
            run("cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DQET_BUILD_TESTS=OFF",
                "-DQET_BUILD_BENCH=OFF", "-DQET_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}")
        jobs = os.environ.get("QET_JOBS") or str(min(os.cpu_count() or 2, 8))
        run("cmake", "--build", build_dir, "--target", "_qetm2v", "--parallel", jobs)

        module = build_dir / "python" / "qetm2v" / ("_qetm2v" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not module.exists():
            sys.exit(f"{build_dir} holds no {module.name} for {sys.executable}: it needs python3-dev and "
                     f"pybind11-dev, and a tree configured with -DPython3_EXECUTABLE={sys.executable}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile((build_dir / LIBRARY).resolve(), target.parent / LIBRARY)
        run("cmake", f"-DFILE={target}", "-DRPATH=$ORIGIN", "-P", ROOT / "cmake" / "set-rpath.cmake")


setup(
    version=project_version(),
    packages=["qetm2v"],
    package_dir={"": "python"},
    package_data={"qetm2v": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("qetm2v._qetm2v", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake trees, not among them.
    options={"build": {"build_base": "build/setuptools"}},
    zip_safe=False,
)
