<?xml version="1.0" encoding="UTF-8"?>
<!-- The verification protocol of a detector of a gas chromatograph: the
     instrument and the detector, the conditions of the check, the series of
     measurements with its mean and the table of actual and normed values.
     Qualification_liquid.xsl imports this sheet and changes its wording. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="UTF-8"/>

	<!-- The wording that the liquid chromatograph's sheet replaces. -->
	<xsl:variable name="instrument">газового хроматографа</xsl:variable>
	<xsl:variable name="gas_params_caption">Газовые параметры</xsl:variable>
	<xsl:variable name="temp_params_caption">Температурные параметры</xsl:variable>
	<xsl:variable name="flow_caption">Расход газа-носителя, см3/мин</xsl:variable>

	<xsl:template match="/root">
		<html>
			<head>
				<title>Протокол поверки</title>
				<style type="text/css">
					body { font-family: Arial, sans-serif; font-size: 10pt; }
					h1 { font-size: 14pt; text-align: center; }
					h2 { font-size: 12pt; margin: 10pt 0 4pt 0; }
					table.grid { border-collapse: collapse; }
					table.grid td, table.grid th { border: 1px solid #808080; padding: 1pt 4pt; }
					td.caption { padding-right: 8pt; }
					tr.mean td { font-weight: bold; }
				</style>
			</head>
			<body>
				<h1>Протокол поверки детектора <xsl:value-of select="$instrument"/></h1>
				<p>Дата: <xsl:value-of select="@date_created"/></p>
				<xsl:apply-templates select="meta"/>
				<xsl:apply-templates select="chromatograms"/>
				<xsl:apply-templates select="report"/>
			</body>
		</html>
	</xsl:template>

	<!-- One line of a section: a caption and its value. -->
	<xsl:template name="line">
		<xsl:param name="caption"/>
		<xsl:param name="value"/>
		<tr><td class="caption"><xsl:value-of select="$caption"/></td><td><xsl:value-of select="$value"/></td></tr>
	</xsl:template>

	<!-- A number written with all its digits, shown with at most two decimals;
	     a text that is no plain number is shown as it stands. -->
	<xsl:template name="number">
		<xsl:param name="value"/>
		<xsl:choose>
			<xsl:when test="string(number($value)) != 'NaN'"><xsl:value-of select="format-number($value, '0.##')"/></xsl:when>
			<xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
		</xsl:choose>
	</xsl:template>

	<xsl:template match="meta">
		<h2>Средство измерений</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Хроматограф</xsl:with-param>
				<xsl:with-param name="value" select="@standard"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Номер прибора</xsl:with-param>
				<xsl:with-param name="value" select="/root/@device_serial"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Номер канала</xsl:with-param>
				<xsl:with-param name="value" select="/root/@channel"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Детектор</xsl:with-param>
				<xsl:with-param name="value" select="@detector"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Номер детектора</xsl:with-param>
				<xsl:with-param name="value" select="@detector_serial"/>
			</xsl:call-template>
		</table>

		<h2>Условия поверки</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Дозирующее устройство</xsl:with-param>
				<xsl:with-param name="value" select="@dosing_device"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Коэффициент деления пробы</xsl:with-param>
				<xsl:with-param name="value" select="@division_coefficient"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Колонка</xsl:with-param>
				<xsl:with-param name="value" select="@column"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption" select="$gas_params_caption"/>
				<xsl:with-param name="value" select="@gas_params"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption" select="$temp_params_caption"/>
				<xsl:with-param name="value" select="@temp_params"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Контрольная смесь</xsl:with-param>
				<xsl:with-param name="value" select="@mixture"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Контрольное вещество</xsl:with-param>
				<xsl:with-param name="value" select="@substance"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Концентрация вещества в смеси</xsl:with-param>
				<xsl:with-param name="value" select="@substance_concentration"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Объём пробы</xsl:with-param>
				<xsl:with-param name="value" select="@volume"/>
			</xsl:call-template>
			<xsl:for-each select="/root/tap">
				<xsl:call-template name="line">
					<xsl:with-param name="caption">Давление в дозе крана, мм рт. ст.</xsl:with-param>
					<xsl:with-param name="value" select="@pressure"/>
				</xsl:call-template>
				<xsl:call-template name="line">
					<xsl:with-param name="caption">Температура крана, °C</xsl:with-param>
					<xsl:with-param name="value" select="@temp"/>
				</xsl:call-template>
			</xsl:for-each>
			<xsl:for-each select="/root/flow">
				<xsl:call-template name="line">
					<xsl:with-param name="caption" select="$flow_caption"/>
					<xsl:with-param name="value" select="@consumption"/>
				</xsl:call-template>
			</xsl:for-each>
			<tr>
				<td class="caption">Напряжение сети, В</td>
				<td><xsl:call-template name="number"><xsl:with-param name="value" select="@u220"/></xsl:call-template></td>
			</tr>
			<tr>
				<td class="caption">Частота сети, Гц</td>
				<td><xsl:call-template name="number"><xsl:with-param name="value" select="@f220"/></xsl:call-template></td>
			</tr>
			<tr>
				<td class="caption">Атмосферное давление, кПа</td>
				<td><xsl:call-template name="number"><xsl:with-param name="value" select="@atmosphere_pressure"/></xsl:call-template></td>
			</tr>
			<tr>
				<td class="caption">Температура окружающего воздуха, °C</td>
				<td><xsl:call-template name="number"><xsl:with-param name="value" select="@ambient_temperature"/></xsl:call-template></td>
			</tr>
		</table>
	</xsl:template>

	<!-- The series: the substance peak of each chromatogram, then the mean. -->
	<xsl:template match="chromatograms">
		<h2>Результаты измерений: <xsl:value-of select="/root/meta/@substance"/></h2>
		<table class="grid">
			<tr><th>№</th><th>Файл</th><th>Время, мин</th><th>Высота</th><th>Площадь</th><th>Концентрация</th></tr>
			<xsl:for-each select="item">
				<tr>
					<td><xsl:value-of select="@number"/></td>
					<td><xsl:value-of select="@filename"/></td>
					<td><xsl:value-of select="@time"/></td>
					<td><xsl:value-of select="@height"/></td>
					<td><xsl:value-of select="@area"/></td>
					<td><xsl:value-of select="@concentration"/></td>
				</tr>
			</xsl:for-each>
			<xsl:for-each select="midle">
				<tr class="mean">
					<td colspan="2">Среднее</td>
					<td><xsl:value-of select="@time"/></td>
					<td><xsl:value-of select="@height"/></td>
					<td><xsl:value-of select="@area"/></td>
					<td><xsl:value-of select="@concentration"/></td>
				</tr>
			</xsl:for-each>
		</table>
	</xsl:template>

	<!-- The metrological characteristics: actual and normed values. -->
	<xsl:template match="report">
		<h2>Метрологические характеристики</h2>
		<table class="grid">
			<tr><th>Характеристика</th><th>Фактически</th><th>Норматив</th></tr>
			<xsl:apply-templates select="*"/>
		</table>
		<p>Для вычисления шума и дрейфа использована хроматограмма: <xsl:value-of select="@zero_chromatogram"/></p>
	</xsl:template>

	<xsl:template match="report/*">
		<tr>
			<td>
				<xsl:choose>
					<xsl:when test="name() = 'noise'">Шум</xsl:when>
					<xsl:when test="name() = 'drift'">Дрейф</xsl:when>
					<xsl:when test="name() = 'limit'">Предел детектирования</xsl:when>
					<xsl:when test="name() = 'time'">ОСКО по времени</xsl:when>
					<xsl:when test="name() = 'area'">ОСКО по площади</xsl:when>
					<xsl:when test="name() = 'height'">ОСКО по высоте</xsl:when>
					<xsl:when test="name() = 'concentration'">ОСКО по концентрации</xsl:when>
					<xsl:otherwise><xsl:value-of select="name()"/></xsl:otherwise>
				</xsl:choose>
			</td>
			<td><xsl:value-of select="@value"/></td>
			<td><xsl:value-of select="@standard"/></td>
		</tr>
	</xsl:template>
</xsl:stylesheet>
