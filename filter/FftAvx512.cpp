// The square's butterflies with AVX-512 (F): the Lines numbers of a
// butterfly's side in two registers, each product of a number and the
// twiddle the single multiplications, subtraction and addition of the
// plain complex product (no contraction), so the same numbers.
#include <immintrin.h>

#include "filter/FftLines.h"

namespace fft::avx512 {

void Butterflies(const std::complex<double>* twiddles, std::size_t size, std::complex<double>* block)
{
    static_assert(Lines == 8);
    double* numbers = reinterpret_cast<double*>(block);
    // Lanes 1, 3, 5, 7 hold imaginary parts.
    const __mmask8 imaginary = 0xAA;
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t step = size / (2 * half);
        for (std::size_t start = 0; start < size; start += 2 * half)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> twiddle = twiddles[k * step];
                const __m512d real = _mm512_set1_pd(twiddle.real()), imag = _mm512_set1_pd(twiddle.imag());
                double* even = numbers + 2 * (start + k) * Lines;
                double* odd = numbers + 2 * (start + half + k) * Lines;
                for (std::size_t v = 0; v < 2 * Lines; v += 8) {
                    const __m512d o = _mm512_loadu_pd(odd + v), e = _mm512_loadu_pd(even + v);
                    // (re tr, im tr) and (im ti, re ti): the product is re tr - im ti,
                    // re ti + im tr.
                    const __m512d a = _mm512_mul_pd(o, real);
                    const __m512d b = _mm512_mul_pd(_mm512_permute_pd(o, 0x55), imag);
                    const __m512d product = _mm512_mask_add_pd(_mm512_sub_pd(a, b), imaginary, a, b);
                    _mm512_storeu_pd(odd + v, _mm512_sub_pd(e, product));
                    _mm512_storeu_pd(even + v, _mm512_add_pd(e, product));
                }
            }
    }
}

}  // namespace fft::avx512
