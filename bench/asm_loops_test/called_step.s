# A marked step that is a function of its own, called in a loop of another function: the
# loop and the function are timed together, without the call and the return.
	.text
	.file	1 "portable.cpp"
	.type	step, @function
step:
.Lstep$local:
	.loc 1 45 0
	# LLVM-MCA-BEGIN portable 8
	movq	-1(%rdi), %rax
	orq	%rax, %rdx
	# LLVM-MCA-END portable 8
	.loc 1 46 0
	movq	%rdx, %rax
	ret
	.size	step, .-step
	.globl	scan
	.type	scan, @function
scan:
	.loc 1 60 0
	xorl	%edx, %edx
.LBB1_1:
	.loc 1 61 0
	call	.Lstep$local
	addq	$8, %rdi
	cmpq	%rsi, %rdi
	jne	.LBB1_1
	ret
	.size	scan, .-scan
